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

// 'question': the question after the splash (yellow letters at the start of the text screen's
// first row, on black: the splash is yellow all over); 'drop question': the main loop with the
// yellow question at the foot of the screen; 'main loop': its menu bar; else null.
export function screenShows(px) {
  if (colour(px, 5, 5, kMagenta)) return anyIn(px, 4, 120, 466, 478, kYellow) ? 'drop question' : 'main loop';
  if (colour(px, 639, 0, kBlack) && colour(px, 639, 479, kBlack) && anyIn(px, 0, 160, 0, 16, kYellow))
    return 'question';
  return null;
}

// Waits until the canvas shows one of `wanted`; gives which.
export async function waitForScreen(b, wanted, ms) {
  for (const end = Date.now() + ms; Date.now() < end; await new Promise(r => setTimeout(r, 50))) {
    const shown = screenShows(await canvasPixels(b));
    if (wanted.includes(shown)) return shown;
  }
  throw new Error(`the page never showed ${wanted.join(' or ')}`);
}
