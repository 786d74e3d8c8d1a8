// "Shown tonight" on the VJ tablet: the messages that were on the wall, newest first, each with
// "Show again". Read from the show computer whenever the queue changes.
import { call } from './api.js';
import { h } from './lists.js';
import { TEXT } from './strings.js';

const $ = (id) => document.getElementById(id);

export function renderShown(items, { busy, act }) {
  $('shown-count').textContent = String(items.length);
  // Redrawn only when something changed, so a tap in progress never lands on a replaced row.
  const list = $('shown-list');
  const sig = JSON.stringify(items.map((item) => [item.id, item.tableNumber, item.message, busy.has(item.id)]));
  if (list.dataset.sig === sig) return;
  list.dataset.sig = sig;
  list.replaceChildren(...items.map((item) => h('li', {
    class: 'shown-row', dataset: { id: item.id, status: item.status },
  },
  h('span', { class: 'shown-text' }, `${item.tableNumber || '—'} · ${item.message}`),
  h('button', {
    type: 'button', class: 'btn secondary', dataset: { action: 'again' },
    disabled: busy.has(item.id), 'aria-label': TEXT.showAgainWhat(item.message),
    onclick: () => act('again', item.id),
  }, TEXT.showAgain))));
}

// The shown messages, or null when they could not be read (the list stays as it was).
export async function loadShown(session) {
  try {
    const body = await call(session, 'GET', '/api/v1/operator/shown');
    return Array.isArray(body.items) ? body.items : [];
  } catch {
    return null;
  }
}
