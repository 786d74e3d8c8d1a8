// The PIN keypad: four digits log in as staff or as the VJ; a wrong PIN and a lockout (counted
// down from the server's Retry-After) are shown in place, per role.
import { login } from './api.js';
import { TEXT } from './strings.js';

const $ = (id) => document.getElementById(id);
const PROMPTS = { staff: TEXT.staffPrompt, vj: TEXT.vjPrompt };

export function setupLogin(onLoggedIn) {
  let role = 'staff';
  let digits = '';
  let busy = false;
  const lockedUntil = { staff: 0, vj: 0 };
  let ticker = 0;
  const keys = [...document.querySelectorAll('#keypad button')];
  const error = $('login-error');

  function draw() {
    const wait = Math.ceil((lockedUntil[role] - Date.now()) / 1000);
    const locked = wait > 0;
    $('pin-prompt').textContent = PROMPTS[role];
    $('as-staff').setAttribute('aria-pressed', String(role === 'staff'));
    $('as-vj').setAttribute('aria-pressed', String(role === 'vj'));
    [...$('pin-dots').children].forEach((dot, i) => dot.classList.toggle('on', i < digits.length));
    keys.forEach((key) => { key.disabled = busy || locked; });
    if (locked) error.textContent = TEXT.lockedOut(wait);
    else if (ticker) {
      clearInterval(ticker);
      ticker = 0;
      error.textContent = '';
    }
  }

  async function submit() {
    busy = true;
    draw();
    const pinRole = role;
    const result = await login(pinRole, digits);
    busy = false;
    digits = '';
    if (result.kind === 'ok') {
      error.textContent = '';
      draw();
      onLoggedIn({ token: result.token, role: pinRole });
      return;
    }
    if (result.kind === 'wrong') error.textContent = TEXT.wrongPin(result.triesLeft);
    else if (result.kind === 'locked') {
      lockedUntil[pinRole] = Date.now() + result.seconds * 1000;
      if (!ticker) ticker = setInterval(draw, 250);
    } else error.textContent = result.message;
    draw();
  }

  function press(digit) {
    if (busy || digits.length >= 4) return;
    digits += digit;
    draw();
    if (digits.length === 4) submit();
  }

  function back() {
    digits = digits.slice(0, -1);
    draw();
  }

  function choose(next) {
    if (busy || next === role) return;
    role = next;
    digits = '';
    if (!(lockedUntil[role] > Date.now())) error.textContent = '';
    else if (!ticker) ticker = setInterval(draw, 250);
    draw();
  }

  $('keypad').addEventListener('click', (e) => {
    const key = e.target.closest('button');
    if (!key) return;
    if (key.dataset.digit) press(key.dataset.digit);
    else back();
  });
  $('as-staff').addEventListener('click', () => choose('staff'));
  $('as-vj').addEventListener('click', () => choose('vj'));
  document.addEventListener('keydown', (e) => {
    if ($('login').hidden || e.ctrlKey || e.metaKey || e.altKey) return;
    if (/^[0-9]$/.test(e.key) && !keys[0].disabled) press(e.key);
    else if (e.key === 'Backspace') back();
  });

  return {
    // Shows the keypad empty, with an optional line (why the last session ended).
    reset(message = '') {
      digits = '';
      busy = false;
      error.textContent = message;
      draw();
    },
  };
}
