// What a chosen file really is, read from its first bytes, and whether this browser can show
// it: a file that is no photo is refused before its upload, not after it.
import { TEXT } from './strings.js';

// The brands of an ISO media file that make it a HEIC or HEIF photo.
const HEIC_BRANDS = new Set(['heic', 'heix', 'hevc', 'hevx', 'heim', 'heis', 'hevm', 'hevs']);
const HEIF_BRANDS = new Set(['mif1', 'msf1']);

// The photo type the bytes begin with, or null for anything else.
export function sniffType(bytes) {
  const at = (offset, values) => values.every((v, i) => bytes[offset + i] === v);
  const ascii = (offset, text) => at(offset, [...text].map((c) => c.charCodeAt(0)));
  if (at(0, [0xff, 0xd8, 0xff])) return 'image/jpeg';
  if (at(0, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'image/png';
  if (ascii(0, 'RIFF') && ascii(8, 'WEBP')) return 'image/webp';
  if (bytes.length >= 12 && ascii(4, 'ftyp')) {
    const brand = String.fromCharCode(...bytes.slice(8, 12));
    if (HEIC_BRANDS.has(brand)) return 'image/heic';
    if (HEIF_BRANDS.has(brand)) return 'image/heif';
  }
  return null;
}

const isHeif = (type) => type === 'image/heic' || type === 'image/heif';

// {type, decoded} of a file to send, or {error}. `img` has the file as its source: a JPEG, PNG
// or WebP must decode there; a HEIC that does not is left to the show computer, as many browsers
// cannot decode HEIC.
export async function checkPhoto(file, img) {
  let type = null;
  try {
    type = sniffType(new Uint8Array(await file.slice(0, 16).arrayBuffer()));
  } catch { /* unreadable: refused below */ }
  if (!type) return { error: TEXT.notAnImage };
  const decoded = await img.decode().then(() => true, () => false);
  if (!decoded && !isHeif(type)) return { error: TEXT.notAnImage };
  return { type, decoded };
}
