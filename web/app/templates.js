// The show's saved templates, offered above the message: a tap puts one in the field with its
// blank selected, so what is typed next fills it.
import { call } from './api.js';
import { TEXT } from './strings.js';

const BLANK = /_{3,}/;

// Puts the template in the field and selects its blank (or puts the cursor at the end).
export function fillFromTemplate(field, text) {
  field.value = text;
  const blank = BLANK.exec(text);
  field.focus();
  if (blank) field.setSelectionRange(blank.index, blank.index + blank[0].length);
  else field.setSelectionRange(text.length, text.length);
  field.dispatchEvent(new Event('input'));
}

// Fills `box` with one button per template of the show; nothing shows when there are none or
// they cannot be read (composing works without them).
export async function showTemplates(box, field, session) {
  box.replaceChildren();
  box.hidden = true;
  let texts = [];
  try {
    texts = (await call(session, 'GET', '/api/v1/templates')).templates || [];
  } catch {
    return;
  }
  for (const text of texts) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'chip';
    button.textContent = text;
    button.setAttribute('aria-label', TEXT.useTemplate(text));
    button.addEventListener('click', () => fillFromTemplate(field, text));
    box.append(button);
  }
  box.hidden = texts.length === 0;
}
