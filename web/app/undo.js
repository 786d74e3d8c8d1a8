// The 5-second "Deleted · Undo" bar on the VJ tablet after a Delete, Cancel or Clear.

import { TEXT } from './strings.js';

const $ = (id) => document.getElementById(id);
export const UNDO_MS = 5000;

let offered = null;
let timer = null;

function withdraw() {
  clearTimeout(timer);
  offered = null;
  $('undo').hidden = true;
}

// Shows "`word` · Undo" for the item; Undo hands its id to `restore`.
export function offerUndo(word, id) {
  offered = id;
  $('undo-text').textContent = TEXT.undoBar(word);
  $('undo-button').setAttribute('aria-label', TEXT.undoWhat(word));
  $('undo').hidden = false;
  clearTimeout(timer);
  timer = setTimeout(withdraw, UNDO_MS);
}

export function setupUndo(restore) {
  $('undo-button').addEventListener('click', () => {
    const id = offered;
    withdraw();
    if (id) restore(id);
  });
}
