// Writing a message: the live count against the limit, the layout, a photo from the camera or
// the library (accepted types and size only), and sending it with upload progress.
import {
  ACCEPTED_TYPES, MESSAGE_LIMIT, SessionEnded, deliver, megabytes, photoType, trimmed,
} from './api.js';
import { TEXT } from './strings.js';

const $ = (id) => document.getElementById(id);

// app: session(), uploadLimit(), delivered(id, message), sessionEnded().
export function setupCompose(app) {
  const text = $('message');
  const send = $('send');
  const error = $('compose-error');
  const note = $('compose-note');
  const progress = $('progress');
  const preview = $('photo-preview');
  const inputs = [$('photo-camera'), $('photo-library')];
  let photo = null;
  let sending = false;

  const length = () => trimmed(text.value).length;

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

  function choose(input) {
    const file = input.files && input.files[0];
    input.value = '';
    if (!file) return;
    note.textContent = '';
    const type = photoType(file);
    const limit = app.uploadLimit();
    if (!type) error.textContent = TEXT.wrongType;
    else if (file.size > limit) {
      error.textContent = TEXT.tooLarge(megabytes(limit));
    } else if (file.size === 0) error.textContent = TEXT.emptyPhoto;
    else {
      error.textContent = '';
      clearPhoto();
      photo = { file, type };
      $('photo-name').textContent = file.name || TEXT.photo;
      preview.hidden = false;
      preview.onerror = () => { preview.hidden = true; };
      preview.src = URL.createObjectURL(file);
    }
    draw();
  }

  async function submit(e) {
    e.preventDefault();
    if (send.disabled) return;
    const limit = app.uploadLimit();
    if (photo.file.size > limit) {
      error.textContent = TEXT.tooLarge(megabytes(limit));
      return;
    }
    const message = trimmed(text.value);
    const layout = document.querySelector('input[name="layout"]:checked').value;
    const table = trimmed($('table').value);
    sending = true;
    error.textContent = '';
    note.textContent = TEXT.sending;
    progress.value = 0;
    progress.hidden = false;
    draw();
    try {
      const id = await deliver(app.session(), { message, layout, table, ...photo }, (share) => {
        progress.value = Math.round(share * 100);
        if (share >= 1) note.textContent = TEXT.preparing;
      });
      text.value = '';
      clearPhoto();
      note.textContent = TEXT.sent;
      app.delivered(id, message);
    } catch (failure) {
      note.textContent = '';
      if (failure instanceof SessionEnded) app.sessionEnded();
      else error.textContent = failure.message;
    } finally {
      sending = false;
      progress.hidden = true;
      draw();
    }
  }

  const accept = [...ACCEPTED_TYPES, '.heic', '.heif'].join(',');
  inputs.forEach((input) => {
    input.accept = accept;
    input.addEventListener('change', () => choose(input));
  });
  text.addEventListener('input', () => { note.textContent = ''; draw(); });
  $('compose').addEventListener('submit', submit);
  draw();
}
