// The ON AIR panel at the top of the VJ page: the live message with its wall card, the countdown
// to its clear with "+30 s" and "Clear now", the wall's state during an outage and what is next.
import { imageURL } from './api.js';
import { TEXT } from './strings.js';

const $ = (id) => document.getElementById(id);

const pad = (n) => String(n).padStart(2, '0');
// Whole seconds as "0:14", "12:05" or "1:02:09".
export function clockText(seconds) {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor(seconds / 60) % 60;
  const s = seconds % 60;
  return h > 0 ? `${h}:${pad(m)}:${pad(s)}` : `${m}:${pad(s)}`;
}

// "clears in 0:14" before the clear (rounded up), "clear overdue by 0:05" after it.
export function countdownText(msLeft) {
  return msLeft > 0 ? TEXT.clearsIn(clockText(Math.ceil(msLeft / 1000)))
    : TEXT.overdue(clockText(Math.floor(-msLeft / 1000)));
}

const timeOfDay = (iso) => {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? ''
    : date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false });
};

// The wall while Resolume cannot be reached, or null while in contact.
export function outageText(status) {
  if (!status || (status.resolume !== 'unreachable' && status.resolume !== 'invalid')) return null;
  const since = status.lastOkAt ? timeOfDay(status.lastOkAt) : '';
  return since ? TEXT.noContactSince(since) : TEXT.noContactYet;
}

// The oldest queued item, the one to send next.
export function upNext(items) {
  const queued = items.filter((item) => item.status === 'queued');
  queued.sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
  return queued[0] || null;
}

export function liveItem(items, activeItemId) {
  return items.find((item) => item.id === activeItemId && item.status === 'live') || null;
}

let ticking = null;
function tick(live) {
  const left = Date.parse(live.expiresAt) - Date.now();
  const countdown = $('on-air-countdown');
  countdown.textContent = countdownText(Number.isNaN(left) ? 0 : left);
  $('on-air').classList.toggle('overdue', !(left > 0));
}

// Draws the panel from the app's items, live id and Resolume status.
export function renderOnAir(session, { items, activeItemId, status, busy }) {
  const live = liveItem(items, activeItemId);
  const panel = $('on-air');
  panel.classList.toggle('live', !!live);
  $('on-air-title').textContent = live ? TEXT.onAir : TEXT.nothingOnAir;
  $('on-air-table').textContent = live ? live.tableNumber || '' : '';
  $('on-air-text').textContent = live ? live.message : '';
  $('on-air-text').hidden = !live;
  const outage = outageText(status);
  $('on-air-wall').hidden = !outage;
  $('on-air-wall').textContent = outage || '';
  const next = upNext(items);
  $('on-air-next').hidden = !next;
  $('on-air-next').textContent = next ? TEXT.upNextLine(next.tableNumber || '—', next.message) : '';
  $('on-air-side').hidden = !live;
  $('extend').disabled = !live || busy.has('extend');
  $('clear-now').disabled = !live || busy.has('clear');
  const thumb = $('on-air-thumb');
  thumb.hidden = !(live && live.wallThumbUrl);
  if (live && live.wallThumbUrl && thumb.dataset.src !== live.wallThumbUrl) {
    thumb.dataset.src = live.wallThumbUrl;
    imageURL(session, live.wallThumbUrl).then((src) => {
      if (thumb.dataset.src === live.wallThumbUrl) thumb.src = src;
    }, () => {});
  }
  clearInterval(ticking);
  ticking = null;
  if (live && live.expiresAt) {
    tick(live);
    ticking = setInterval(() => tick(live), 250);
  } else {
    panel.classList.remove('overdue');
    $('on-air-countdown').textContent = '';
  }
}

// One line for another part of the show ("Autoplay: …"); empty hides it.
export function setOnAirStatus(text) {
  $('on-air-status').textContent = text;
  $('on-air-status').hidden = !text;
}
