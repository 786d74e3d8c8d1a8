// The app: the PIN login, then composing, "My messages" and the live queue, with the VJ's
// actions on a VJ session. Everything shown comes from the show computer's event stream.
import {
  DEFAULT_UPLOAD_LIMIT, SessionEnded, call, clearSession, loadSession, saveSession,
} from './api.js';
import { setupCompose } from './compose.js';
import { renderMine, renderQueue, resolumeText, surfacesText } from './lists.js';
import { setupLogin } from './login.js';
import { showTemplates } from './templates.js';
import { follow } from './stream.js';

const $ = (id) => document.getElementById(id);
const MINE_KEY = 'ambertide.mine';
const MINE_KEPT = 100;
const FINAL = new Set(['expired', 'canceled', 'deleted']);
const ENDED = 'Your session has ended. Enter the PIN again.';

const app = {
  session: loadSession(),
  items: [],
  activeItemId: null,
  config: null,
  stop: null,
  busy: new Set(),
  mine: loadMine(),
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
function follows(record, item) {
  if (FINAL.has(record.status)) return;
  if (!item) {
    if (record.status !== 'gone') record.status = 'gone';
    return;
  }
  record.status = item.status;
  record.lastError = item.lastError || null;
  record.thumb = item.screenThumbUrl || record.thumb || null;
}

function drawMine() {
  renderMine($('mine'), $('mine-empty'), app.session, app.mine);
}

function drawQueue() {
  const vj = app.session.role === 'vj';
  renderQueue($('queue'), $('queue-empty'), app.session, app.items, {
    vj, mine: new Set(app.mine.map((r) => r.id)), busy: app.busy, act, config: app.config,
  });
  $('clear').disabled = !app.activeItemId || app.busy.has('clear');
  for (const one of ['clear-wall', 'clear-screen']) $(one).disabled = app.busy.has('clear');
}

function onEvent(name, data) {
  if (name === 'queue:full_state') {
    app.items = Array.isArray(data.items) ? data.items : [];
    app.activeItemId = data.activeItemId || null;
    const byId = new Map(app.items.map((item) => [item.id, item]));
    app.mine.forEach((record) => follows(record, byId.get(record.id)));
  } else if (name === 'queue:item_live') {
    const record = app.mine.find((r) => r.id === data.id);
    if (record) follows(record, data);
  } else if (/^queue:item_(expired|canceled|deleted)$/.test(name)) {
    const record = app.mine.find((r) => r.id === data.id);
    if (record && !FINAL.has(record.status)) record.status = name.slice(11);
  } else if (name === 'server:status') {
    $('resolume-text').textContent = resolumeText(data);
    $('resolume-dot').dataset.state = data.resolume;
    $('surfaces').textContent = surfacesText(data);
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

const LINK_WORDS = { connecting: 'Connecting…', live: 'Connected' };
function onLink(state, waitMs) {
  const link = $('link');
  link.dataset.state = state;
  link.textContent = LINK_WORDS[state] || `Reconnecting in ${Math.ceil(waitMs / 1000)} s…`;
}

// A VJ action on one item, or a clear of the live item's surfaces or of one surface.
const ACTIONS = {
  send: (id) => ['POST', `/api/v1/operator/items/${id}/send`],
  'send-wall': (id) => ['POST', `/api/v1/operator/items/${id}/send`, { surfaces: ['wall'] }],
  'send-screen': (id) => ['POST', `/api/v1/operator/items/${id}/send`, { surfaces: ['screen'] }],
  cancel: (id) => ['POST', `/api/v1/operator/items/${id}/cancel`],
  delete: (id) => ['DELETE', `/api/v1/operator/items/${id}`],
  clear: () => ['POST', '/api/v1/operator/clear'],
  'clear-wall': () => ['POST', '/api/v1/operator/clear', { surface: 'wall' }],
  'clear-screen': () => ['POST', '/api/v1/operator/clear', { surface: 'screen' }],
};
async function act(action, id = 'clear') {
  const [method, path, body] = ACTIONS[action](encodeURIComponent(id));
  app.busy.add(id);
  $('action-error').textContent = '';
  drawQueue();
  try {
    await call(app.session, method, path, body);
  } catch (failure) {
    if (failure instanceof SessionEnded) {
      sessionEnded();
      return;
    }
    $('action-error').textContent = failure.message;
  } finally {
    app.busy.delete(id);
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
  $('show').hidden = true;
  $('login').hidden = false;
  login.reset(message);
}

function showShow() {
  const vj = app.session.role === 'vj';
  $('login').hidden = true;
  $('show').hidden = false;
  $('show').classList.toggle('vj', vj);
  $('role').textContent = vj ? 'VJ' : 'Staff';
  $('resolume').hidden = !vj;
  for (const clear of ['clear', 'clear-wall', 'clear-screen']) $(clear).hidden = !vj;
  $('action-error').textContent = '';
  chooseTab(vj ? 'queue' : 'compose');
  drawMine();
  drawQueue();
  app.stop = follow(app.session.token, { onEvent, onState: onLink, onEnded: sessionEnded });
  showTemplates($('templates'), $('message'), app.session);
}

function sessionEnded() {
  clearSession();
  showLogin(ENDED);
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
$('clear').addEventListener('click', () => act('clear'));
$('clear-wall').addEventListener('click', () => act('clear-wall'));
$('clear-screen').addEventListener('click', () => act('clear-screen'));
$('logout').addEventListener('click', () => {
  clearSession();
  app.session = null;
  showLogin('');
});

if (app.session) showShow();
else showLogin('');
