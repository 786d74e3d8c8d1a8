// Talking to the show computer: the saved session, PIN logins, JSON calls, photo uploads with
// progress and card images, with every failure put in words a staff member understands.
import { TEXT } from './strings.js';

export const MESSAGE_LIMIT = 1000;
export const ACCEPTED_TYPES = ['image/jpeg', 'image/png', 'image/webp', 'image/heic', 'image/heif'];
export const DEFAULT_UPLOAD_LIMIT = 26214400;
const TYPE_BY_EXTENSION = {
  jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png', webp: 'image/webp',
  heic: 'image/heic', heif: 'image/heif',
};
const SESSION_KEY = 'ambertide.session';

// A 401 from any call: the token is no longer known (the show computer restarted).
export class SessionEnded extends Error {}

export function loadSession() {
  try {
    const s = JSON.parse(localStorage.getItem(SESSION_KEY));
    if (s && typeof s.token === 'string' && (s.role === 'staff' || s.role === 'vj')) return s;
  } catch { /* a damaged entry counts as none */ }
  return null;
}
export const saveSession = (s) => localStorage.setItem(SESSION_KEY, JSON.stringify(s));
export const clearSession = () => localStorage.removeItem(SESSION_KEY);

// The message as the server will take it: trimmed of Unicode white space at both ends.
export const trimmed = (text) => text.replace(/^\p{White_Space}+|\p{White_Space}+$/gu, '');

// The photo's type as the upload will declare it, from the file or else its name; null if refused.
export function photoType(file) {
  const declared = (file.type || '').toLowerCase();
  if (ACCEPTED_TYPES.includes(declared)) return declared;
  if (declared && declared !== 'application/octet-stream') return null;
  const ext = (file.name.split('.').pop() || '').toLowerCase();
  return TYPE_BY_EXTENSION[ext] || null;
}

export const megabytes = (bytes) => Math.round(bytes / 1048576);

async function readJSON(res) {
  try { return await res.json(); } catch { return {}; }
}

// Logs in with a PIN: {kind: 'ok', token} | 'wrong' with triesLeft | 'locked' with seconds |
// 'error' with message.
export async function login(role, pin) {
  const path = role === 'vj' ? '/api/v1/operator/auth' : '/api/v1/auth';
  let res;
  try {
    res = await fetch(path, {
      method: 'POST', cache: 'no-store',
      headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ pin }),
    });
  } catch {
    return { kind: 'error', message: TEXT.offline };
  }
  const body = await readJSON(res);
  if (res.status === 200 && typeof body.token === 'string') return { kind: 'ok', token: body.token };
  if (res.status === 401) return { kind: 'wrong', triesLeft: body.triesLeft };
  if (res.status === 429) {
    const seconds = parseInt(res.headers.get('Retry-After'), 10);
    return { kind: 'locked', seconds: seconds > 0 ? seconds : 60 };
  }
  return { kind: 'error', message: explain(res.status, body.error) };
}

// The words shown for a failed call, from its status and the server's message.
export function explain(status, message) {
  const m = typeof message === 'string' ? message : '';
  if (status === 0) return TEXT.offline;
  if (m === 'Missing file') return TEXT.missingFile;
  if (m.startsWith('message ')) return TEXT.messageRule;
  if (m.startsWith('layout ')) return TEXT.layoutRule;
  if (m === 'Request is too large') return TEXT.photoTooLarge;
  if (m === 'Malformed multipart body' || m.startsWith('Use multipart')) {
    return TEXT.damaged;
  }
  if (m === 'Not found') return TEXT.unknownHere;
  if (status >= 500 && m) return TEXT.couldNotTake(m);
  if (m) return m;
  return TEXT.answeredError(status);
}

function failure(status, body) {
  if (status === 401) return new SessionEnded();
  return new Error(explain(status, body && body.error));
}

// A JSON call with the session's token and an optional JSON body; fails with SessionEnded or an
// explained Error.
export async function call(session, method, path, payload) {
  const headers = { Authorization: `Bearer ${session.token}` };
  if (payload !== undefined) headers['Content-Type'] = 'application/json';
  let res;
  try {
    res = await fetch(path, {
      method, cache: 'no-store', headers,
      body: payload === undefined ? undefined : JSON.stringify(payload),
    });
  } catch {
    throw new Error(TEXT.offline);
  }
  const answer = await readJSON(res);
  if (!res.ok) throw failure(res.status, answer);
  return answer;
}

// An upload is given up when nothing moves for this long: no bytes sent, no answer.
export const STALL_MS = 30000;

// A failed upload that may well go through when sent again: no connection, or stalled.
function retryable(message) {
  const error = new Error(message);
  error.retry = true;
  return error;
}

// Delivers a message with its photo; onProgress gets the share sent (0..1). Resolves with the id.
export function deliver(session, { message, layout, table, file, type }, onProgress) {
  return new Promise((resolve, reject) => {
    const form = new FormData();
    form.append('message', message);
    form.append('layout', layout);
    if (table) form.append('table', table);
    form.append('photo', new File([file], file.name || 'photo.jpg', { type }));
    const xhr = new XMLHttpRequest();
    let stall = 0;
    const moved = () => {
      clearTimeout(stall);
      stall = setTimeout(() => {
        xhr.abort();
        reject(retryable(TEXT.uploadStalled(STALL_MS / 1000)));
      }, STALL_MS);
    };
    xhr.open('POST', '/api/v1/deliveries');
    xhr.setRequestHeader('Authorization', `Bearer ${session.token}`);
    xhr.responseType = 'json';
    xhr.upload.onprogress = (e) => {
      moved();
      if (e.lengthComputable) onProgress(e.loaded / e.total);
    };
    xhr.upload.onload = () => {
      moved();
      onProgress(1);
    };
    xhr.onprogress = moved;
    xhr.onloadend = () => clearTimeout(stall);
    xhr.onerror = () => reject(retryable(TEXT.offline));
    xhr.onload = () => {
      const body = xhr.response || {};
      if (xhr.status === 202 && typeof body.id === 'string') resolve(body.id);
      else reject(failure(xhr.status, body));
    };
    xhr.send(form);
    moved();
  });
}

// Card images need the token, so they are fetched and shown from object URLs, once each.
const images = new Map();
export function imageURL(session, path) {
  if (!images.has(path)) {
    const loading = fetch(path, { headers: { Authorization: `Bearer ${session.token}` } })
      .then((res) => (res.ok ? res.blob() : Promise.reject(new Error(String(res.status)))))
      .then((blob) => URL.createObjectURL(blob))
      .catch((e) => { images.delete(path); throw e; });
    images.set(path, loading);
  }
  return images.get(path);
}
