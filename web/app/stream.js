// Follows the live queue: GET /api/v1/events read with fetch (an EventSource cannot send the
// token), parsed as server-sent events, reopened with growing pauses after a drop.

const PAUSES_MS = [500, 1000, 2000, 4000, 8000, 15000];

// Calls dispatch(name, data) for each complete event until the body ends.
async function readEvents(body, dispatch) {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let buffered = '';
  let name = '';
  let data = [];
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    buffered += decoder.decode(value, { stream: true });
    let end;
    while ((end = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, end).replace(/\r$/, '');
      buffered = buffered.slice(end + 1);
      if (line === '') {
        if (data.length) {
          let parsed = null;
          try { parsed = JSON.parse(data.join('\n')); } catch { /* not ours: skipped */ }
          if (parsed !== null) dispatch(name || 'message', parsed);
        }
        name = '';
        data = [];
        continue;
      }
      if (line.startsWith(':')) continue;
      const colon = line.indexOf(':');
      const field = colon < 0 ? line : line.slice(0, colon);
      const rest = colon < 0 ? '' : line.slice(colon + 1).replace(/^ /, '');
      if (field === 'event') name = rest;
      else if (field === 'data') data.push(rest);
    }
  }
}

// Starts following; onState gets 'connecting', 'live', or 'waiting' with the pause in ms.
// onEnded runs once on a 401. Returns a function that stops following.
export function follow(token, { onEvent, onState, onEnded }) {
  let stopped = false;
  let failures = 0;
  let timer = 0;
  let controller = null;

  async function open() {
    controller = new AbortController();
    onState('connecting');
    try {
      const res = await fetch('/api/v1/events', {
        cache: 'no-store', signal: controller.signal,
        headers: { Authorization: `Bearer ${token}`, Accept: 'text/event-stream' },
      });
      if (res.status === 401) {
        stopped = true;
        onEnded();
        return;
      }
      if (res.ok && res.body) {
        await readEvents(res.body, (name, data) => {
          if (stopped) return;
          if (failures || name === 'queue:full_state') onState('live');
          failures = 0;
          onEvent(name, data);
        });
      }
    } catch { /* dropped: reopened below */ }
    if (stopped) return;
    const pause = PAUSES_MS[Math.min(failures, PAUSES_MS.length - 1)];
    failures += 1;
    // Spread the reconnects of a room full of phones after the show computer comes back.
    const wait = Math.round(pause * (0.8 + Math.random() * 0.4));
    onState('waiting', wait);
    timer = setTimeout(open, wait);
  }

  open();
  return () => {
    stopped = true;
    clearTimeout(timer);
    if (controller) controller.abort();
  };
}
