// The VJ's settings page: the settings view's fields, grouped as there, with its checks (whole
// numbers, the upload limit in MB); the show computer checks the ranges and names what it
// refuses. The staff PIN is masked until revealed. Saved in one patch, as the settings view saves.
import { SessionEnded, call } from './api.js';
import { TEXT } from './strings.js';

const $ = (id) => document.getElementById(id);
const MEGABYTE = 1048576;
// [section, [[key, kind]]]; kind is 'int', 'text', 'mb', 'seconds' (stored in milliseconds),
// 'pin' or a list of choices. The
// captions are the strings table's.
const GROUPS = [
  ['resolume', [['resolumeHost', 'text'], ['resolumeRestPort', 'int']]],
  ['wall', [
    ['wallWidth', 'int'], ['wallHeight', 'int'], ['wallLayer', 'int'], ['wallStartSlot', 'int'],
    ['wallClipCount', 'int'], ['wallClearClip', 'int'],
  ]],
  ['screens', [
    ['screenLayer', 'int'], ['screenStartSlot', 'int'], ['screenClipCount', 'int'],
    ['screenClearClip', 'int'],
  ]],
  ['style', [
    ['textColor', 'text'], ['textOutline', ['stroke', 'shadow', 'none']],
    ['minWallLetterHeight', 'int'],
  ]],
  ['show', [
    ['fadeDurationMs', 'int'], ['autoClearAfterMs', 'seconds'], ['queueOrdering', ['newest', 'oldest']],
  ]],
  ['lan', [['pin', 'pin'], ['lanPort', 'int'], ['maxUploadSizeBytes', 'mb']]],
];
// [section title, [[key, caption, kind]]]
export const SECTIONS = GROUPS.map(([section, fields]) => [TEXT.settingSections[section],
  fields.map(([key, kind]) => [key, TEXT.settingCaptions[key], kind])]);
const FIELDS = SECTIONS.flatMap(([, fields]) => fields);

// The patch of the form's texts, or the first input error as the settings view words it.
export function patchOf(texts) {
  const patch = {};
  for (const [key, caption, kind] of FIELDS) {
    const text = texts[key];
    if (kind === 'seconds') {
      const ms = secondsToMs(text);
      if (ms === null) return { error: TEXT.secondsNeeded(caption) };
      patch[key] = ms;
    } else if (kind === 'int' || kind === 'mb') {
      if (!/^-?[0-9]+$/.test(text)) return { error: TEXT.wholeNumber(caption) };
      const value = Number(text);
      if (!Number.isSafeInteger(kind === 'mb' ? value * MEGABYTE : value)) {
        return { error: TEXT.numberTooLarge(caption) };
      }
      patch[key] = kind === 'mb' ? value * MEGABYTE : value;
    } else {
      patch[key] = text;
    }
  }
  return { patch };
}

// Seconds typed with at most three decimals ("." or ","), as the settings view reads them.
export function secondsToMs(text) {
  const match = /^([0-9]*)(?:[.,]([0-9]{1,3}))?$/.exec(text);
  if (!match || (match[1] === '' && match[2] === undefined)) return null;
  const ms = Number(match[1] || '0') * 1000 + Number((match[2] || '').padEnd(3, '0'));
  return Number.isSafeInteger(ms) ? ms : null;
}

// Stored milliseconds as seconds: "180", or "1.5" when no whole second.
export function secondsText(ms) {
  const fraction = String(Math.abs(ms % 1000)).padStart(3, '0').replace(/0+$/, '');
  return String(Math.trunc(ms / 1000)) + (fraction ? `.${fraction}` : '');
}

function field(key, caption, kind) {
  const row = document.createElement('label');
  row.className = 'setting';
  const name = document.createElement('span');
  name.className = 'label';
  name.textContent = caption;
  row.append(name);
  let input;
  if (Array.isArray(kind)) {
    input = document.createElement('select');
    for (const choice of kind) {
      const option = document.createElement('option');
      option.value = choice;
      option.textContent = TEXT.queueOrders[choice] || choice;
      input.append(option);
    }
  } else {
    input = document.createElement('input');
    input.type = kind === 'pin' ? 'password' : 'text';
    input.autocomplete = 'off';
    if (kind !== 'text') input.inputMode = kind === 'seconds' ? 'decimal' : 'numeric';
  }
  input.id = `setting-${key}`;
  input.dataset.key = key;
  row.append(input);
  if (kind === 'pin') {
    const reveal = document.createElement('button');
    reveal.type = 'button';
    reveal.id = `reveal-${key}`;
    reveal.className = 'btn secondary reveal';
    reveal.textContent = TEXT.show;
    reveal.setAttribute('aria-pressed', 'false');
    reveal.setAttribute('aria-label', TEXT.showWhat(caption));
    reveal.addEventListener('click', () => {
      const shown = input.type === 'password';
      input.type = shown ? 'text' : 'password';
      reveal.textContent = shown ? TEXT.hide : TEXT.show;
      reveal.setAttribute('aria-pressed', String(shown));
    });
    row.append(reveal);
  }
  return row;
}

export function setupSettings({ session, sessionEnded }) {
  const form = $('settings-form');
  for (const [title, fields] of SECTIONS) {
    const group = document.createElement('fieldset');
    const legend = document.createElement('legend');
    legend.textContent = title;
    group.append(legend, ...fields.map(([key, caption, kind]) => field(key, caption, kind)));
    form.insertBefore(group, $('settings-error'));
  }
  const input = (key) => $(`setting-${key}`);

  function fill(values) {
    for (const [key, , kind] of FIELDS) {
      const value = values[key];
      if (kind === 'mb') input(key).value = String(Math.floor(value / MEGABYTE));
      else if (kind === 'seconds') input(key).value = secondsText(value);
      else input(key).value = String(value ?? '');
    }
  }

  async function run(method, body) {
    $('settings-error').textContent = '';
    $('settings-save').disabled = true;
    try {
      fill(await call(session(), method, '/api/v1/operator/config', body));
      return true;
    } catch (failure) {
      if (failure instanceof SessionEnded) sessionEnded();
      else $('settings-error').textContent = failure.message;
      return false;
    } finally {
      $('settings-save').disabled = false;
    }
  }

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    $('settings-note').textContent = '';
    const texts = Object.fromEntries(FIELDS.map(([key]) => [key, input(key).value.trim()]));
    const { patch, error } = patchOf(texts);
    if (error) {
      $('settings-error').textContent = error;
      return;
    }
    if (await run('PATCH', patch)) $('settings-note').textContent = TEXT.saved;
  });
  return {
    load() {
      $('settings-note').textContent = '';
      return run('GET');
    },
  };
}
