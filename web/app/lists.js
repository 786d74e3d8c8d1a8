// Drawing "My messages" and the queue. Texts from guests go in as text nodes, never as markup.
import { imageURL } from './api.js';
import { countdownText, upNext } from './on_air.js';
import { TEXT } from './strings.js';

export const STATUS_WORDS = TEXT.status;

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

const FINAL_WORDS = new Set(['expired', 'canceled', 'deleted', 'gone', 'rejected']);
const badge = (status) => h('span', { class: 'badge', dataset: { status } }, STATUS_WORDS[status] || status);

function preview(session, url, title, kind) {
  const frame = h('div', {}, TEXT.cardSoon);
  if (url) {
    imageURL(session, url).then((src) => {
      frame.replaceChildren(h('img', { src, alt: TEXT.cardOf(title) }));
    }, () => {});
  }
  return h('figure', { class: `preview ${kind}` }, frame, title ? h('figcaption', {}, title) : null);
}

const time = (iso) => {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
};

// Each waiting message's place in line ("2nd in line", the oldest first) and, for the live one,
// its countdown ("clears in 0:14"), by id.
export function places(items, now = Date.now()) {
  const waiting = items.filter((item) => item.status === 'queued')
    .sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
  const words = new Map(waiting.map((item, i) => [item.id, TEXT.inLine(i + 1)]));
  items.filter((item) => item.status === 'live' && item.expiresAt).forEach((item) => {
    words.set(item.id, countdownText(Date.parse(item.expiresAt) - now));
  });
  return words;
}

// records: newest first, {id, message, at, status, lastError, thumb}; `where`: places() by id.
export function renderMine(list, empty, session, records, where = new Map()) {
  empty.hidden = records.length > 0;
  reconcile(list, records.map((r) => ({ key: r.id, sig: JSON.stringify([r, where.get(r.id)]), build: () => h('li', {
    class: 'item', dataset: { id: r.id, status: r.status },
  },
  h('div', { class: 'meta' }, badge(r.status),
    where.has(r.id) ? h('span', { class: 'place' }, where.get(r.id)) : null,
    h('span', { class: 'when' }, time(r.at))),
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
  return height < legible ? TEXT.smallLetters(height) : null;
}

// "Flagged: " and the words of the list the message contains, or null.
export function flaggedText(item) {
  const words = Array.isArray(item.flaggedWords) ? item.flaggedWords : [];
  return words.length ? TEXT.flagged(words) : null;
}

// How long ago `iso` was, in whole minutes ("just now", "2 min ago", "1 h ago"); '' if unknown.
export function agoText(iso, now = Date.now()) {
  const at = Date.parse(iso);
  return Number.isNaN(at) ? '' : TEXT.ago(Math.max(0, Math.floor((now - at) / 60000)));
}

// The show's queue, messages waiting for approval first under their own heading; a VJ also gets
// both card previews, a word on small letters on the wall and the actions of each item.
export function renderQueue(list, empty, session, items, {
  vj, mine, busy, act, config, liveId, now = Date.now(),
}) {
  empty.hidden = items.length > 0;
  const next = upNext(items);
  const entries = items.map((item) => {
    const warning = vj ? wallLetterWarning(item, config) : null;
    const row = {
      isMine: mine.has(item.id), pending: busy.has(item.id), warning,
      isNext: !!next && next.id === item.id, replacing: !!liveId && liveId !== item.id,
    };
    return {
      key: item.id,
      sig: JSON.stringify([item, vj, row]),
      build: () => queueRow(session, item, vj, act, row),
    };
  });
  if (items.some((item) => item.status === 'held')) {
    entries.unshift({ key: 'needs-approval', sig: '', build: () => h('li', { class: 'group' }, TEXT.needsApproval) });
  }
  reconcile(list, entries);
  // "2 min ago" moves on in place: a row is not rebuilt for it under a finger.
  list.querySelectorAll('.ago').forEach((el) => { el.textContent = agoText(el.dataset.at, now); });
}

// The surfaces a live item is on: absent means both.
export function carriedSurfacesText(item) {
  const surfaces = item.liveSurfaces || ['wall', 'screen'];
  if (surfaces.length === 2) return TEXT.onBoth;
  return surfaces[0] === 'wall' ? TEXT.onWallOnly : TEXT.onScreenOnly;
}

// The photo's thumbnail beside the text; it says nothing the text does not.
function photoThumb(session, url) {
  if (!url) return null;
  const img = h('img', { class: 'thumb', alt: '', hidden: true });
  imageURL(session, url).then((src) => {
    img.src = src;
    img.hidden = false;
  }, () => {});
  return img;
}

// Two lines of the message, all of it on a tap; a message waiting for approval is shown whole,
// as it is read before it is let on the wall.
function rowText(item) {
  if (item.status === 'held') return h('p', { class: 'text' }, item.message);
  const text = h('p', { class: 'text clamped' }, item.message);
  text.addEventListener('click', () => text.classList.toggle('clamped'));
  return text;
}

function queueRow(session, item, vj, act, { isMine, pending, warning, isNext, replacing }) {
  const button = (label, cls, action, name) => h('button', {
    type: 'button', class: `btn ${cls}`, disabled: pending, dataset: { action },
    'aria-label': name, onclick: () => act(action, item.id),
  }, label);
  // With another message on air, a send takes its place in one step.
  const send = (label) => (replacing ? button(TEXT.replaceOnAir, 'primary', 'replace')
    : button(label, 'primary', 'send'));
  const oneSurface = () => [button(TEXT.wallOnly, 'secondary', 'send-wall', TEXT.sendWallOnly),
    button(TEXT.screenOnly, 'secondary', 'send-screen', TEXT.sendScreenOnly)];
  const remove = () => button(TEXT.delete, 'danger', 'delete');
  let actions = [];
  if (item.status === 'queued') actions = [send(TEXT.send), ...oneSurface(), remove()];
  if (item.status === 'failed') actions = [send(TEXT.retry), ...oneSurface(), remove()];
  if (item.status === 'live') actions = [button(TEXT.cancel, 'danger', 'cancel')];
  if (item.status === 'held') actions = [button(TEXT.approve, 'primary', 'approve'), button(TEXT.reject, 'danger', 'reject')];
  const flagged = flaggedText(item);
  return h('li', {
    class: isMine ? 'item mine' : 'item', dataset: { id: item.id, status: item.status },
  },
  h('div', { class: 'row-head' }, photoThumb(session, item.photoThumbnailUrl), h('div', { class: 'row-main' },
    h('div', { class: 'meta' },
      h('span', { class: 'table' }, item.tableNumber || '—'), badge(item.status),
      isNext ? h('span', { class: 'next' }, TEXT.upNext) : null,
      isMine ? h('span', { class: 'yours' }, TEXT.yours) : null,
      h('span', { class: 'when ago', dataset: { at: item.createdAt } })),
    rowText(item))),
  item.lastError ? h('p', { class: 'reason' }, item.lastError) : null,
  flagged ? h('p', { class: 'flagged' }, flagged) : null,
  item.status === 'live' ? h('p', { class: 'surfaces' }, carriedSurfacesText(item)) : null,
  warning ? h('p', { class: 'legibility' }, warning) : null,
  vj ? h('div', { class: 'previews both' },
    preview(session, item.wallThumbUrl, TEXT.wideWall, 'wall'),
    preview(session, item.screenThumbUrl, TEXT.screen4k, 'screen')) : null,
  vj ? h('div', { class: 'actions' }, actions) : null);
}

const SURFACE_WORDS = TEXT.surfaceKinds;

// The status line the operator window shows, from a "server:status" payload.
export function resolumeText(status) {
  if (status.resolume === 'connecting' && !status.version && !status.lastOkAt) {
    return TEXT.notContacted;
  }
  return TEXT.resolume(status.resolume, status.message);
}

// The autoplay line of the VJ page, from an "autoplay:status" payload and the milliseconds
// passed since it arrived; null while autoplay is off.
export function autoplayText(status, sinceMs = 0) {
  if (!status || !status.on) return null;
  if (status.stoppedBecause) return TEXT.autoplayStopped(status.stoppedBecause);
  if (status.held) return TEXT.autoplayHeld;
  if (!Number.isInteger(status.nextInMs)) return TEXT.autoplayOn;
  const seconds = Math.ceil(Math.max(0, status.nextInMs - sinceMs) / 1000);
  return TEXT.autoplayNext(`${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`);
}

export function surfacesText(status) {
  const word = (s) => SURFACE_WORDS[(status.surfaces && status.surfaces[s] || {}).kind] || SURFACE_WORDS.none;
  return `${status.version ? `${status.version} · ` : ''}${TEXT.surfacesLine(word('wall'), word('screen'))}`;
}
