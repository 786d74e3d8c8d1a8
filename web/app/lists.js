// Drawing "My messages" and the queue. Texts from guests go in as text nodes, never as markup.
import { imageURL } from './api.js';

export const STATUS_WORDS = {
  queued: 'waiting', live: 'live now', failed: 'failed', expired: 'shown',
  canceled: 'canceled', deleted: 'removed', gone: 'off the queue',
};

export function h(tag, attrs = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (value === undefined || value === null || value === false) continue;
    if (key.startsWith('on')) el.addEventListener(key.slice(2), value);
    else if (key === 'class') el.className = value;
    else if (key === 'dataset') Object.assign(el.dataset, value);
    else el.setAttribute(key, value === true ? '' : value);
  }
  el.append(...children.flat().filter((c) => c !== null && c !== undefined && c !== false));
  return el;
}

// Keeps each row whose content is unchanged, so a tap in progress never lands on a replaced one.
const rows = new WeakMap();
function reconcile(list, entries) {
  const old = rows.get(list) || new Map();
  const next = new Map();
  const elements = entries.map(({ key, sig, build }) => {
    const kept = old.get(key);
    const el = kept && kept.sig === sig ? kept.el : build();
    next.set(key, { sig, el });
    return el;
  });
  rows.set(list, next);
  const same = elements.length === list.children.length
    && elements.every((el, i) => list.children[i] === el);
  if (!same) list.replaceChildren(...elements);
}

const FINAL_WORDS = new Set(['expired', 'canceled', 'deleted', 'gone']);
const badge = (status) => h('span', { class: 'badge', dataset: { status } }, STATUS_WORDS[status] || status);

function preview(session, url, title, kind) {
  const frame = h('div', {}, 'Card renders soon');
  if (url) {
    imageURL(session, url).then((src) => {
      frame.replaceChildren(h('img', { src, alt: `${title} card` }));
    }, () => {});
  }
  return h('figure', { class: `preview ${kind}` }, frame, title ? h('figcaption', {}, title) : null);
}

const time = (iso) => {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
};

// records: newest first, {id, message, at, status, lastError, thumb}.
export function renderMine(list, empty, session, records) {
  empty.hidden = records.length > 0;
  reconcile(list, records.map((r) => ({ key: r.id, sig: JSON.stringify(r), build: () => h('li', {
    class: 'item', dataset: { id: r.id, status: r.status },
  },
  h('div', { class: 'meta' }, badge(r.status), h('span', { class: 'when' }, time(r.at))),
  h('p', { class: 'text' }, r.message),
  r.status === 'failed' && r.lastError ? h('p', { class: 'reason' }, r.lastError) : null,
  r.thumb || !FINAL_WORDS.has(r.status)
    ? h('div', { class: 'previews' }, preview(session, r.thumb, '', 'screen')) : null) })));
}

// The desk's words for letters on the wall below the legible height (the setting, or a tenth of
// the wall when it is 0), or null while either figure is unknown or the letters read well.
export function wallLetterWarning(item, config) {
  const height = item.wallLetterHeight;
  if (!config || !Number.isInteger(height) || height <= 0) return null;
  const legible = config.minWallLetterHeight > 0
    ? config.minWallLetterHeight : Math.floor(config.wallHeight / 10);
  return height < legible ? `Long message: letters on the wall are ${height} px tall` : null;
}

// The show's queue; a VJ also gets both card previews, a word on small letters on the wall and
// the actions of each item.
export function renderQueue(list, empty, session, items, { vj, mine, busy, act, config }) {
  empty.hidden = items.length > 0;
  reconcile(list, items.map((item) => {
    const warning = vj ? wallLetterWarning(item, config) : null;
    return {
      key: item.id,
      sig: JSON.stringify([item, vj, mine.has(item.id), busy.has(item.id), warning]),
      build: () => queueRow(session, item, vj, mine.has(item.id), busy.has(item.id), act, warning),
    };
  }));
}

// The surfaces a live item is on: absent means both.
export function carriedSurfacesText(item) {
  const surfaces = item.liveSurfaces || ['wall', 'screen'];
  if (surfaces.length === 2) return 'On the Wide Wall and 4K';
  return surfaces[0] === 'wall' ? 'On the Wide Wall only' : 'On the 4K only';
}

function queueRow(session, item, vj, isMine, pending, act, warning) {
  const button = (label, cls, action, name) => h('button', {
    type: 'button', class: `btn ${cls}`, disabled: pending, dataset: { action },
    'aria-label': name, onclick: () => act(action, item.id),
  }, label);
  const oneSurface = () => [button('Wall only', 'secondary', 'send-wall', 'Send to the Wide Wall only'),
    button('4K only', 'secondary', 'send-screen', 'Send to the 4K only')];
  let actions = [];
  if (item.status === 'queued') actions = [button('Send', 'primary', 'send'), ...oneSurface(), button('Delete', 'danger', 'delete')];
  if (item.status === 'failed') actions = [button('Retry', 'primary', 'send'), ...oneSurface(), button('Delete', 'danger', 'delete')];
  if (item.status === 'live') actions = [button('Cancel', 'danger', 'cancel')];
  return h('li', {
    class: isMine ? 'item mine' : 'item', dataset: { id: item.id, status: item.status },
  },
  h('div', { class: 'meta' },
    h('span', { class: 'table' }, item.tableNumber || '—'), badge(item.status),
    isMine ? h('span', { class: 'when' }, 'yours') : null),
  h('p', { class: 'text' }, item.message),
  item.lastError ? h('p', { class: 'reason' }, item.lastError) : null,
  item.status === 'live' ? h('p', { class: 'surfaces' }, carriedSurfacesText(item)) : null,
  warning ? h('p', { class: 'legibility' }, warning) : null,
  vj ? h('div', { class: 'previews both' },
    preview(session, item.wallThumbUrl, 'Wide wall', 'wall'),
    preview(session, item.screenThumbUrl, '4K', 'screen')) : null,
  vj ? h('div', { class: 'actions' }, actions) : null);
}

const SURFACE_WORDS = { card: 'card', other: 'other clip', clear: 'clear', none: 'nothing' };

// The status line the operator window shows, from a "server:status" payload.
export function resolumeText(status) {
  if (status.resolume === 'connecting' && !status.version && !status.lastOkAt) {
    return 'Resolume: not contacted yet';
  }
  return `Resolume: ${status.resolume}${status.message ? ` — ${status.message}` : ''}`;
}

export function surfacesText(status) {
  const word = (s) => SURFACE_WORDS[(status.surfaces && status.surfaces[s] || {}).kind] || 'nothing';
  return `${status.version ? `${status.version} · ` : ''}Wall: ${word('wall')} · 4K: ${word('screen')}`;
}
