// The message being written, kept in this tab's sessionStorage so that a refresh does not lose
// it: the text, the table and the layout, and the photo while it is small enough to keep.
const KEY = 'ambertide.draft';
const PHOTO_KEY = 'ambertide.draft-photo';
export const KEPT_PHOTO_BYTES = 2 * 1048576;

function store(key, value) {
  try {
    if (value === null) sessionStorage.removeItem(key);
    else sessionStorage.setItem(key, JSON.stringify(value));
  } catch { /* storage full or off: the draft is only not kept */ }
}

function read(key) {
  try {
    return JSON.parse(sessionStorage.getItem(key));
  } catch {
    return null;
  }
}

export const saveDraft = ({ message, table, layout }) => store(KEY, { message, table, layout });

// Keeps the photo with the draft when it is small; null forgets it. The latest call wins, also
// over an earlier photo still being read.
let photoCalls = 0;
export async function keepPhoto(file) {
  const call = ++photoCalls;
  if (!file || file.size > KEPT_PHOTO_BYTES) {
    store(PHOTO_KEY, null);
    return;
  }
  const data = await new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => resolve(null);
    reader.readAsDataURL(file);
  });
  if (call === photoCalls) store(PHOTO_KEY, data ? { name: file.name, type: file.type, data } : null);
}

function photoOf(kept) {
  if (!kept || typeof kept.data !== 'string') return null;
  try {
    const bytes = Uint8Array.from(atob(kept.data.split(',')[1] || ''), (c) => c.charCodeAt(0));
    return new File([bytes], kept.name || 'photo', { type: kept.type || '' });
  } catch {
    return null;
  }
}

// {message, table, layout, photo (a File or null)}, or null when nothing was kept.
export function loadDraft() {
  const draft = read(KEY);
  if (!draft || typeof draft !== 'object') return null;
  const text = (value) => (typeof value === 'string' ? value : '');
  return {
    message: text(draft.message), table: text(draft.table), layout: text(draft.layout),
    photo: photoOf(read(PHOTO_KEY)),
  };
}
