// The app: the PIN login, then composing, "My messages" and the live queue, with the VJ's
// actions on a VJ session. Everything shown comes from the show computer's event stream.
import {
  DEFAULT_UPLOAD_LIMIT, SessionEnded, call, clearSession, loadSession, saveSession,
} from './api.js';
import { setupCompose } from './compose.js';
import {
  autoplayText, places, renderMine, renderQueue, resolumeText, surfacesText,
} from './lists.js';
import { setupLogin } from './login.js';
import { showTemplates } from './templates.js';
import { setupSettings } from './settings.js';
import { renderOnAir, setOnAirStatus } from './on_air.js';
import { loadShown, renderShown } from './shown.js';
import { offerUndo, setupUndo } from './undo.js';
import { follow } from './stream.js';
import { TEXT, applyTexts } from './strings.js';

const $ = (id) => document.getElementById(id);
applyTexts();
const MINE_KEY = 'ambertide.mine';
const MINE_KEPT = 100;
const FINAL = new Set(['expired', 'canceled', 'deleted', 'rejected']);

const app = {
  session: loadSession(),
  items: [],
  activeItemId: null,
  status: null,
  shown: [],
  config: null,
  stop: null,
  busy: new Set(),
  mine: loadMine(),
  autoplay: null, // the last "autoplay:status" and when it arrived
  autoplayAt: 0,
  linkState: 'connecting',
};

function loadMine() {
  try {
    const list = JSON.parse(localStorage.getItem(MINE_KEY));
    return Array.isArray(list) ? list.filter((r) => r && typeof r.id === 'string') : [];
  } catch {
    return [];
  }
}

function saveMine() {
  app.mine = app.mine.slice(0, MINE_KEPT);
  try { localStorage.setItem(MINE_KEY, JSON.stringify(app.mine)); } catch { /* storage full */ }
}

// Brings one of this phone's records up to date with a listed item (or its absence).
// A held message leaves the queue only when it is rejected.
function follows(record, item) {
  // An ended message listed again was taken back by the VJ's Undo: it is followed again.
  if (FINAL.has(record.status) && !item) return;
  if (!item) {
    if (record.status !== 'gone') record.status = record.status === 'held' ? 'rejected' : 'gone';
    return;
  }
  record.status = item.status;
  record.lastError = item.lastError || null;
  record.thumb = item.screenThumbUrl || record.thumb || null;
}

function drawMine() {
  renderMine($('mine'), $('mine-empty'), app.session, app.mine, places(app.items));
}
// The live message's countdown moves on between events.
setInterval(() => {
  if (app.session && app.mine.some((r) => r.status === 'live')) drawMine();
}, 1000);

function drawQueue() {
  const vj = app.session.role === 'vj';
  renderQueue($('queue'), $('queue-empty'), app.session, app.items, {
    vj, mine: new Set(app.mine.map((r) => r.id)), busy: app.busy, act, config: app.config,
    liveId: app.activeItemId,
  });
  $('clear').disabled = !app.activeItemId || app.busy.has('clear');
  $('test-card').disabled = Boolean(app.activeItemId) || app.busy.has('test-card');
  if (vj) renderOnAir(app.session, app);
  if (vj) renderShown(app.shown, { busy: app.busy, act });
}
// The rows' "2 min ago" moves on between events.
setInterval(() => { if (app.session && app.items.length) drawQueue(); }, 30000);

// Re-reads "Shown tonight" after a change of the queue; the newest answer wins.
let shownAsked = 0;
async function refreshShown() {
  const asked = ++shownAsked;
  const items = await loadShown(app.session);
  if (items && asked === shownAsked && app.session) {
    app.shown = items;
    drawQueue();
  }
  for (const one of ['clear-wall', 'clear-screen']) $(one).disabled = app.busy.has('clear');
}

function onEvent(name, data) {
  if (name === 'queue:full_state') {
    app.items = Array.isArray(data.items) ? data.items : [];
    app.activeItemId = data.activeItemId || null;
    const byId = new Map(app.items.map((item) => [item.id, item]));
    app.mine.forEach((record) => follows(record, byId.get(record.id)));
    if (app.session.role === 'vj') refreshShown();
  } else if (name === 'queue:item_live') {
    const record = app.mine.find((r) => r.id === data.id);
    if (record) follows(record, data);
  } else if (/^queue:item_(expired|canceled|deleted)$/.test(name)) {
    const record = app.mine.find((r) => r.id === data.id);
    if (record && !FINAL.has(record.status)) {
      record.status = record.status === 'held' ? 'rejected' : name.slice(11);
    }
  } else if (name === 'autoplay:status') {
    showAutoplay(data);
    return;
  } else if (name === 'server:status') {
    $('resolume-text').textContent = resolumeText(data);
    $('resolume-dot').dataset.state = data.resolume;
    $('surfaces').textContent = surfacesText(data);
    app.status = data;
    if (app.session && app.session.role === 'vj') renderOnAir(app.session, app);
    return;
  } else if (name === 'config:updated') {
    app.config = data;
    drawQueue(); // the legible letter height may have changed
    return;
  } else {
    return;
  }
  saveMine();
  drawMine();
  drawQueue();
}

function showAutoplay(status) {
  app.autoplay = status;
  app.autoplayAt = Date.now();
  drawAutoplay();
}

function drawAutoplay() {
  const text = autoplayText(app.autoplay, Date.now() - app.autoplayAt);
  $('autoplay-status').textContent = text || '';
  setOnAirStatus(text || '');
  $('autoplay').hidden = !text || !app.session || app.session.role !== 'vj';
  const held = Boolean(app.autoplay && app.autoplay.held);
  $('autoplay-hold').textContent = held ? TEXT.release : TEXT.hold;
  $('autoplay-hold').disabled = app.busy.has('autoplay');
}
setInterval(() => { if (app.autoplay && app.autoplay.nextInMs !== null) drawAutoplay(); }, 500);

// The VJ's autoplay status is read once a stream is (again) live; later changes come as events.
async function readAutoplay() {
  try {
    showAutoplay(await call(app.session, 'GET', '/api/v1/operator/autoplay'));
  } catch { /* the next event brings it */ }
}

async function toggleHold() {
  app.busy.add('autoplay');
  drawAutoplay();
  $('action-error').textContent = '';
  try {
    const held = Boolean(app.autoplay && app.autoplay.held);
    showAutoplay(await call(app.session, 'POST', '/api/v1/operator/autoplay', { hold: !held }));
  } catch (failure) {
    if (failure instanceof SessionEnded) {
      sessionEnded();
      return;
    }
    $('action-error').textContent = failure.message;
  } finally {
    app.busy.delete('autoplay');
  }
  drawAutoplay();
}

const LINK_WORDS = { connecting: TEXT.connecting, live: TEXT.connected };
function onLink(state, waitMs) {
  if (state === 'live' && app.linkState !== 'live' && app.session.role === 'vj') readAutoplay();
  app.linkState = state;
  const link = $('link');
  link.dataset.state = state;
  link.textContent = LINK_WORDS[state] || TEXT.reconnecting(Math.ceil(waitMs / 1000));
}

// A VJ action on one item or on one surface, or 'clear' and 'test-card' for both surfaces;
// "replace" sends in place of the live one.
const ACTIONS = {
  send: (id) => ['POST', `/api/v1/operator/items/${id}/send`],
  'send-wall': (id) => ['POST', `/api/v1/operator/items/${id}/send`, { surfaces: ['wall'] }],
  'send-screen': (id) => ['POST', `/api/v1/operator/items/${id}/send`, { surfaces: ['screen'] }],
  replace: (id) => ['POST', `/api/v1/operator/items/${id}/send`, { replace: true }],
  extend: (id) => ['POST', `/api/v1/operator/items/${id}/extend`, { seconds: 30 }],
  restore: (id) => ['POST', `/api/v1/operator/items/${id}/restore`],
  again: (id) => ['POST', `/api/v1/operator/items/${id}/again`],
  cancel: (id) => ['POST', `/api/v1/operator/items/${id}/cancel`],
  delete: (id) => ['DELETE', `/api/v1/operator/items/${id}`],
  approve: (id) => ['POST', `/api/v1/operator/items/${id}/approve`],
  reject: (id) => ['POST', `/api/v1/operator/items/${id}/reject`],
  clear: () => ['POST', '/api/v1/operator/clear'],
  'clear-wall': () => ['POST', '/api/v1/operator/clear', { surface: 'wall' }],
  'clear-screen': () => ['POST', '/api/v1/operator/clear', { surface: 'screen' }],
  'test-card': () => ['POST', '/api/v1/operator/test-card'],
};

// `key` marks what is busy meanwhile: the item, or the on-air panel's button.
async function act(action, id = 'clear', key = id) {
  const ended = action === 'clear' ? app.activeItemId : id;
  const [method, path, body] = ACTIONS[action](encodeURIComponent(id));
  app.busy.add(key);
  $('action-error').textContent = '';
  drawQueue();
  try {
    await call(app.session, method, path, body);
    // The undo bar names what it can take back.
    if (TEXT.undone[action] && ended) offerUndo(TEXT.undone[action], ended);
  } catch (failure) {
    if (failure instanceof SessionEnded) {
      sessionEnded();
      return;
    }
    $('action-error').textContent = failure.message;
  } finally {
    app.busy.delete(key);
  }
  drawQueue();
}

function chooseTab(tab) {
  $('show').dataset.tab = tab;
  document.querySelectorAll('.tabs button').forEach((b) => {
    b.setAttribute('aria-pressed', String(b.dataset.tab === tab));
  });
}

function showLogin(message) {
  if (app.stop) app.stop();
  app.stop = null;
  app.items = [];
  app.autoplay = null;
  app.linkState = 'connecting';
  $('show').hidden = true;
  $('login').hidden = false;
  login.reset(message);
}

function showShow() {
  const vj = app.session.role === 'vj';
  $('login').hidden = true;
  $('show').hidden = false;
  $('show').classList.toggle('vj', vj);
  $('role').textContent = vj ? TEXT.vj : TEXT.staff;
  $('resolume').hidden = !vj;
  $('on-air').hidden = !vj;
  $('shown').hidden = !vj;
  for (const clear of ['clear', 'clear-wall', 'clear-screen']) $(clear).hidden = !vj;
  $('open-settings').hidden = !vj;
  showSettings(false);
  $('test-card').hidden = !vj;
  drawAutoplay();
  $('action-error').textContent = '';
  chooseTab(vj ? 'queue' : 'compose');
  drawMine();
  drawQueue();
  app.stop = follow(app.session.token, { onEvent, onState: onLink, onEnded: sessionEnded });
  showTemplates($('templates'), $('message'), app.session);
}

function sessionEnded() {
  clearSession();
  showLogin(TEXT.sessionEnded);
}

const login = setupLogin((session) => {
  app.session = session;
  saveSession(session);
  showShow();
});

setupCompose({
  session: () => app.session,
  uploadLimit: () => (app.config && app.config.maxUploadSizeBytes) || DEFAULT_UPLOAD_LIMIT,
  sessionEnded,
  delivered(id, message) {
    const record = { id, message, at: new Date().toISOString(), status: 'queued' };
    follows(record, app.items.find((item) => item.id === id));
    if (record.status === 'gone') record.status = 'queued';
    app.mine = [record, ...app.mine.filter((r) => r.id !== id)];
    saveMine();
    drawMine();
    drawQueue();
  },
});

document.querySelector('.tabs').addEventListener('click', (e) => {
  const button = e.target.closest('button');
  if (button) chooseTab(button.dataset.tab);
});
// The VJ's settings page takes the place of the panes while open.
function showSettings(open) {
  $('settings').hidden = !open;
  document.querySelector('.panes').hidden = open;
  document.querySelector('.tabs').hidden = open;
  $('open-settings').setAttribute('aria-expanded', String(open));
  if (open) {
    settings.load();
    $('settings-title').focus();
  }
}

const settings = setupSettings({ session: () => app.session, sessionEnded });

$('clear').addEventListener('click', () => act('clear'));
$('open-settings').addEventListener('click', () => showSettings($('settings').hidden));
$('close-settings').addEventListener('click', () => showSettings(false));
$('clear-now').addEventListener('click', () => act('clear'));
setupUndo((id) => act('restore', id));
$('extend').addEventListener('click', () => {
  if (app.activeItemId) act('extend', app.activeItemId, 'extend');
});
$('test-card').addEventListener('click', () => act('test-card', 'test-card'));
$('autoplay-hold').addEventListener('click', toggleHold);
$('clear-wall').addEventListener('click', () => act('clear-wall'));
$('clear-screen').addEventListener('click', () => act('clear-screen'));
$('logout').addEventListener('click', () => {
  clearSession();
  app.session = null;
  showLogin('');
});

if (app.session) showShow();
else showLogin('');
