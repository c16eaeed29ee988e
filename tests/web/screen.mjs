// What the page's canvas shows, read from its pixels (640 x 480, the program's palette).
import {decodePng} from './png.mjs';

export async function canvasPixels(b) {
  const url = await b.page.evaluate("document.getElementById('screen').toDataURL('image/png')");
  return decodePng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

const colour = (px, x, y, rgb) => {
  const at = (y * 640 + x) * 3;
  return px.rgb[at] === rgb[0] && px.rgb[at + 1] === rgb[1] && px.rgb[at + 2] === rgb[2];
};
const kYellow = [0xff, 0xff, 0x55], kMagenta = [0xff, 0x55, 0xff], kBlack = [0, 0, 0];
const anyIn = (px, x0, x1, y0, y1, rgb) => {
  for (let y = y0; y < y1; ++y) for (let x = x0; x < x1; ++x) if (colour(px, x, y, rgb)) return true;
  return false;
};

// The box in which a live page's canvas says that the program has ended.
export const kEndBox = {x1: 116, y1: 226, x2: 523, y2: 253};

// 'ended': the end said in its box (a yellow frame, yellow letters on black inside);
// 'question': the question after the splash (yellow letters at the start of the text screen's
// first row, on black: the splash is yellow all over); 'drop question': the main loop with the
// yellow question at the foot of the screen; 'main loop': its menu bar; else null.
export function screenShows(px) {
  const e = kEndBox;
  if ([[e.x1, e.y1], [e.x2, e.y1], [e.x1, e.y2], [e.x2, e.y2]].every(([x, y]) => colour(px, x, y, kYellow)) &&
      colour(px, e.x1 + 1, e.y1 + 1, kBlack) && anyIn(px, e.x1 + 8, e.x2 - 8, e.y1 + 8, e.y2 - 8, kYellow))
    return 'ended';
  if (colour(px, 5, 5, kMagenta)) return anyIn(px, 4, 120, 466, 478, kYellow) ? 'drop question' : 'main loop';
  if (colour(px, 639, 0, kBlack) && colour(px, 639, 479, kBlack) && anyIn(px, 0, 160, 0, 16, kYellow))
    return 'question';
  return null;
}

// How many pixels of the rows y0 to y1 are yellowish (drawn text of any smoothing).
export function yellowish(px, y0, y1) {
  let n = 0;
  for (let p = y0 * 640; p < y1 * 640; ++p) if (px.rgb[p * 3] > 128 && px.rgb[p * 3 + 1] > 128 && px.rgb[p * 3 + 2] < 100) n++;
  return n;
}

// Waits until the canvas shows one of `wanted`; gives which.
export async function waitForScreen(b, wanted, ms) {
  for (const end = Date.now() + ms; Date.now() < end; await new Promise(r => setTimeout(r, 50))) {
    const shown = screenShows(await canvasPixels(b));
    if (wanted.includes(shown)) return shown;
  }
  throw new Error(`the page never showed ${wanted.join(' or ')}`);
}
