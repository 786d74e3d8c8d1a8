// Every text the app shows, in one table, so that a translation is this one file. Texts with
// figures in them are functions of those figures. The page's own texts are named by
// data-text (its text), data-label (aria-label), data-alt and data-placeholder.

const ordinal = (n) => {
  const tens = n % 100;
  const suffix = tens >= 11 && tens <= 13 ? 'th' : ({ 1: 'st', 2: 'nd', 3: 'rd' }[n % 10] || 'th');
  return `${n}${suffix}`;
};

export const TEXT = {
  // The login
  tagline: 'Your message on the LED wall',
  signInAs: 'Sign in as',
  staff: 'Staff',
  vj: 'VJ',
  staffPrompt: 'Enter the staff PIN',
  vjPrompt: 'Enter the VJ PIN',
  deleteDigit: 'Delete last digit',
  wrongPin: (left) => {
    if (!Number.isInteger(left)) return 'Wrong PIN.';
    if (left === 0) return 'Wrong PIN. No tries left.';
    return `Wrong PIN. ${left} ${left === 1 ? 'try' : 'tries'} left.`;
  },
  lockedOut: (seconds) => `Too many wrong PINs. Try again in ${seconds} s.`,
  sessionEnded: 'Your session has ended. Enter the PIN again.',

  // The top bar and the sections
  settings: 'Settings',
  logOut: 'Log out',
  connecting: 'Connecting…',
  connected: 'Connected',
  reconnecting: (seconds) => `Reconnecting in ${seconds} s…`,
  sections: 'Sections',
  compose: 'Compose',
  myMessages: 'My messages',
  queue: 'Queue',

  // Composing
  newMessage: 'New message',
  tableOptional: 'Table (optional)',
  tableExample: 'e.g. 12',
  message: 'Message',
  templates: 'Templates',
  useTemplate: (text) => `Use the template: ${text}`,
  writeMessage: 'Write your message',
  ofLimit: '/ 1000',
  layout: 'Layout',
  layoutAuto: 'Auto',
  layoutSide: 'Side',
  layoutStacked: 'Stacked',
  photo: 'Photo',
  chosenPhoto: 'Chosen photo',
  addPhoto: 'Add a photo: take one or pick one.',
  takePhoto: 'Take photo',
  choosePhoto: 'Choose photo',
  sendMessage: 'Send message',
  addPhotoToSend: 'Add a photo to send',
  wrongType: 'Use a JPG, PNG or WebP photo.',
  notAnImage: "That file isn't a readable image",
  tooLarge: (mb) => `Photo is too large. The limit is ${mb} MB.`,
  emptyPhoto: 'This photo is empty. Pick another one.',
  sending: 'Sending…',
  preparing: 'Uploaded. Preparing the photo…',
  sent: 'Sent! Your message is waiting in the queue.',
  uploadStalled: (seconds) => `The upload stopped: nothing got through for ${seconds} s. Check the Wi-Fi and tap Retry.`,
  retry: 'Retry',
  draftKept: (photoToo) => (photoToo ? 'Your message was kept.'
    : 'Your message was kept. Add the photo again to send it.'),
  leaveDuringUpload: 'Your message is still being sent.',

  // Failed calls
  offline: 'No connection to the show computer. Check the Wi-Fi and try again.',
  missingFile: 'Add a photo first: take one or pick one.',
  messageRule: 'Write a message of up to 1,000 characters.',
  layoutRule: 'Choose a layout: Auto, Side or Stacked.',
  photoTooLarge: 'This photo is too large to send.',
  damaged: 'The photo was damaged on the way. Please send it again.',
  unknownHere: 'The show computer does not know this. Reload the page.',
  couldNotTake: (why) => `The show computer could not take it: ${why}`,
  answeredError: (status) => `The show computer answered with an error (${status}). Please try again.`,

  // The lists
  mineEmpty: 'Messages you send from this device show up here.',
  queueEmpty: 'No messages waiting.',
  status: {
    queued: 'waiting', live: 'live now', failed: 'failed', expired: 'shown',
    canceled: 'canceled', deleted: 'removed', gone: 'off the queue',
    held: 'Waiting for approval', rejected: 'Not shown',
  },
  cardSoon: 'Card renders soon',
  cardOf: (title) => `${title} card`,
  inLine: (n) => `${ordinal(n)} in line`,
  ago: (minutes) => {
    if (minutes < 1) return 'just now';
    if (minutes < 60) return `${minutes} min ago`;
    const hours = Math.floor(minutes / 60);
    return `${hours} h ago`;
  },
  smallLetters: (px) => `Long message: letters on the wall are ${px} px tall`,
  flagged: (words) => `Flagged: ${words.join(', ')}`,
  needsApproval: 'Needs approval',
  onBoth: 'On the Wide Wall and 4K',
  onWallOnly: 'On the Wide Wall only',
  onScreenOnly: 'On the 4K only',
  upNext: 'Up next',
  yours: 'yours',
  wideWall: 'Wide wall',
  screen4k: '4K',

  // The VJ's actions
  send: 'Send',
  replaceOnAir: 'Replace on air',
  wallOnly: 'Wall only',
  screenOnly: '4K only',
  sendWallOnly: 'Send to the Wide Wall only',
  sendScreenOnly: 'Send to the 4K only',
  delete: 'Delete',
  cancel: 'Cancel',
  approve: 'Approve',
  reject: 'Reject',
  testTheWall: 'Test the wall',
  clearBoth: 'Clear both surfaces',
  clearWall: 'Clear wall',
  clearScreen: 'Clear 4K',
  hold: 'Hold',
  release: 'Release',
  undo: 'Undo',
  undone: {
    delete: 'Deleted', cancel: 'Canceled', clear: 'Cleared', reject: 'Rejected',
  },
  undoBar: (word) => `${word} ·`,
  undoWhat: (word) => `Undo: ${word}`,
  shownTonight: 'Shown tonight',
  showAgain: 'Show again',
  showAgainWhat: (message) => `Show again: ${message}`,

  // Resolume and autoplay
  notContacted: 'Resolume: not contacted yet',
  resolume: (state, message) => `Resolume: ${state}${message ? ` — ${message}` : ''}`,
  surfaceKinds: { card: 'card', other: 'other clip', clear: 'clear', none: 'nothing' },
  surfacesLine: (wall, screen) => `Wall: ${wall} · 4K: ${screen}`,
  autoplayStopped: (why) => `Autoplay stopped: ${why}`,
  autoplayHeld: 'Autoplay held',
  autoplayOn: 'Autoplay on',
  autoplayNext: (clock) => `Autoplay: next in ${clock}`,

  // ON AIR
  onAir: 'ON AIR',
  nothingOnAir: 'Nothing on air',
  wallCardOnAir: 'Wall card on air',
  extend: '+30 s',
  extendWhat: '30 seconds more on air',
  clearNow: 'Clear now',
  clearsIn: (clock) => `clears in ${clock}`,
  overdue: (clock) => `clear overdue by ${clock}`,
  noContactSince: (time) => `Wall: unknown, no contact since ${time}`,
  noContactYet: 'Wall: unknown, no contact yet',
  upNextLine: (table, message) => `Up next: ${table} · ${message}`,

  // The VJ's settings page
  done: 'Done',
  saveSettings: 'Save settings',
  saved: 'Saved.',
  show: 'Show',
  hide: 'Hide',
  showWhat: (caption) => `Show the ${caption}`,
  wholeNumber: (caption) => `Enter a whole number for ${caption}.`,
  numberTooLarge: (caption) => `${caption} is too large.`,
  secondsNeeded: (caption) => `Enter the seconds for ${caption}, for example 180 or 2.5.`,
  queueOrders: { newest: 'Newest first', oldest: 'Oldest first' },
  settingSections: {
    resolume: 'Resolume', wall: 'Wide wall', screens: '4K screens', style: 'Card style',
    show: 'Show', lan: 'LAN',
  },
  settingCaptions: {
    resolumeHost: 'Host',
    resolumeRestPort: 'REST port',
    wallWidth: 'Wide wall width',
    wallHeight: 'Wide wall height',
    wallLayer: 'Wide wall Layer',
    wallStartSlot: 'Wide wall Slots',
    wallClipCount: 'Wide wall Count',
    wallClearClip: 'Wide wall Clear',
    screenLayer: '4K screens Layer',
    screenStartSlot: '4K screens Slots',
    screenClipCount: '4K screens Count',
    screenClearClip: '4K screens Clear',
    textColor: 'Text color',
    textOutline: 'Outline',
    minWallLetterHeight: 'Smallest letters (px)',
    fadeDurationMs: 'Fade (ms)',
    autoClearAfterMs: 'Auto clear (s)',
    queueOrdering: 'Queue order',
    pin: 'Staff PIN',
    lanPort: 'LAN port',
    maxUploadSizeBytes: 'Max upload (MB)',
  },
};

// Fills the page's own texts from the table.
export function applyTexts(root = document) {
  const fill = (attribute, put) => root.querySelectorAll(`[data-${attribute}]`).forEach((el) => {
    put(el, TEXT[el.dataset[attribute]]);
  });
  fill('text', (el, text) => { el.textContent = text; });
  fill('label', (el, text) => el.setAttribute('aria-label', text));
  fill('alt', (el, text) => el.setAttribute('alt', text));
  fill('placeholder', (el, text) => el.setAttribute('placeholder', text));
}
