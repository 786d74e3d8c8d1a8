// Writing a message: the live count against the limit, the layout, a photo from the camera or
// the library (accepted types, size, and a file this browser can read as a photo), and sending
// it with upload progress. The draft outlives a refresh; leaving during an upload is warned of.
import {
  ACCEPTED_TYPES, MESSAGE_LIMIT, SessionEnded, deliver, megabytes, photoType, trimmed,
} from './api.js';
import { keepPhoto, loadDraft, saveDraft } from './draft.js';
import { checkPhoto } from './photo_check.js';
import { TEXT } from './strings.js';

const $ = (id) => document.getElementById(id);

// app: session(), uploadLimit(), delivered(id, message), sessionEnded().
export function setupCompose(app) {
  const text = $('message');
  const table = $('table');
  const send = $('send');
  const retry = $('upload-retry');
  const error = $('compose-error');
  const note = $('compose-note');
  const progress = $('progress');
  const preview = $('photo-preview');
  const inputs = [$('photo-camera'), $('photo-library')];
  const layouts = [...document.querySelectorAll('input[name="layout"]')];
  let photo = null;
  let sending = false;
  let picks = 0; // the latest choice; an older one still being checked is dropped

  const length = () => trimmed(text.value).length;
  const layout = () => layouts.find((input) => input.checked).value;
  const keep = () => saveDraft({ message: text.value, table: table.value, layout: layout() });

  function draw() {
    const n = length();
    $('count').textContent = String(n);
    $('count').parentElement.classList.toggle('over', n > MESSAGE_LIMIT);
    send.disabled = sending || !photo || n < 1 || n > MESSAGE_LIMIT;
    // Says why Send waits when only the photo is missing.
    $('send-hint').hidden = sending || !!photo;
    text.disabled = sending;
    inputs.forEach((input) => { input.disabled = sending; });
  }

  function clearPhoto() {
    photo = null;
    if (preview.src) URL.revokeObjectURL(preview.src);
    preview.removeAttribute('src');
    preview.hidden = true;
    $('photo-name').textContent = TEXT.addPhoto;
  }

  // The first refusal of the file by its declared type and size, or null.
  function refusal(file) {
    const limit = app.uploadLimit();
    if (!photoType(file)) return TEXT.wrongType;
    if (file.size > limit) return TEXT.tooLarge(megabytes(limit));
    if (file.size === 0) return TEXT.emptyPhoto;
    return null;
  }

  async function take(file) {
    const pick = ++picks;
    note.textContent = '';
    retry.hidden = true;
    clearPhoto();
    draw();
    const refused = refusal(file);
    if (refused) {
      error.textContent = refused;
      return;
    }
    error.textContent = '';
    preview.src = URL.createObjectURL(file);
    const checked = await checkPhoto(file, preview);
    if (pick !== picks) return;
    if (checked.error) {
      clearPhoto();
      error.textContent = checked.error;
      keepPhoto(null);
      return;
    }
    // A photo this browser cannot show (HEIC) is sent without a preview.
    preview.hidden = !checked.decoded;
    photo = { file, type: checked.type };
    $('photo-name').textContent = file.name || TEXT.photo;
    keepPhoto(file);
    draw();
  }

  function choose(input) {
    const file = input.files && input.files[0];
    input.value = '';
    if (file) take(file);
  }

  async function submit(e) {
    if (e) e.preventDefault();
    if (send.disabled) return;
    const limit = app.uploadLimit();
    if (photo.file.size > limit) {
      error.textContent = TEXT.tooLarge(megabytes(limit));
      return;
    }
    const message = trimmed(text.value);
    sending = true;
    error.textContent = '';
    retry.hidden = true;
    note.textContent = TEXT.sending;
    progress.value = 0;
    progress.hidden = false;
    draw();
    try {
      const id = await deliver(app.session(), {
        message, layout: layout(), table: trimmed(table.value), ...photo,
      }, (share) => {
        progress.value = Math.round(share * 100);
        if (share >= 1) note.textContent = TEXT.preparing;
      });
      text.value = '';
      clearPhoto();
      keep();
      keepPhoto(null);
      note.textContent = TEXT.sent;
      app.delivered(id, message);
    } catch (failure) {
      note.textContent = '';
      if (failure instanceof SessionEnded) app.sessionEnded();
      else {
        error.textContent = failure.message;
        retry.hidden = !failure.retry;
        // Above the tabs, where a thumb can reach it.
        (failure.retry ? retry : error).scrollIntoView({ block: 'nearest' });
      }
    } finally {
      sending = false;
      progress.hidden = true;
      draw();
    }
  }

  function restore() {
    const draft = loadDraft();
    if (!draft) return;
    text.value = draft.message;
    table.value = draft.table;
    const chosen = layouts.find((input) => input.value === draft.layout);
    if (chosen) chosen.checked = true;
    if (draft.photo) take(draft.photo);
    if (trimmed(draft.message)) note.textContent = TEXT.draftKept(!!draft.photo);
  }

  const accept = [...ACCEPTED_TYPES, '.heic', '.heif'].join(',');
  inputs.forEach((input) => {
    input.accept = accept;
    input.addEventListener('change', () => choose(input));
  });
  text.addEventListener('input', () => {
    note.textContent = '';
    keep();
    draw();
  });
  table.addEventListener('input', keep);
  layouts.forEach((input) => input.addEventListener('change', keep));
  retry.addEventListener('click', () => submit());
  $('compose').addEventListener('submit', submit);
  // Leaving the page would end the upload.
  window.addEventListener('beforeunload', (e) => {
    if (!sending) return;
    e.preventDefault();
    e.returnValue = TEXT.leaveDuringUpload;
  });
  restore();
  draw();
}
