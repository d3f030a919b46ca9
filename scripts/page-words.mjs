// Puts the page's words in Japanese, from the catalogue msgfmt compiled of po/ja.po
// (scripts/web.sh), into page.js as JSON ({"English": "translation"}) where it holds
// /*JAPANESE*/null: node scripts/page-words.mjs PAGE.mo page.js. The catalogue's layout is
// GNU's .mo (the one host/core/message_catalogue.cpp reads for the program): a magic number,
// then the count and the offsets of two tables of (length, offset) pairs.
import fs from 'node:fs';

const [moFile, pageFile] = process.argv.slice(2);
const bytes = fs.readFileSync(moFile);
const MAGIC = 0x950412de;
const little = bytes.readUInt32LE(0) === MAGIC;
if (!little && bytes.readUInt32BE(0) !== MAGIC) throw new Error(`${moFile}: no catalogue`);
const word = (at) => (little ? bytes.readUInt32LE(at) : bytes.readUInt32BE(at));
const [count, originals, translations] = [word(8), word(12), word(16)];
const text = (table, i) => {
  const length = word(table + 8 * i), offset = word(table + 8 * i + 4);
  if (offset + length > bytes.length) throw new Error(`${moFile}: entry ${i} lies past its end`);
  return bytes.toString('utf8', offset, offset + length);
};
const words = {};
for (let i = 0; i < count; i++) {
  const original = text(originals, i);
  // The header (the empty original) and plural forms (NUL-separated) are not looked up.
  if (original && !original.includes('\0')) words[original] = text(translations, i);
}
const MARK = '/*JAPANESE*/null';
const page = fs.readFileSync(pageFile, 'utf8');
if (!page.includes(MARK)) throw new Error(`${pageFile} holds no ${MARK}`);
fs.writeFileSync(pageFile, page.replace(MARK, () => JSON.stringify(words)));
