// Builds the page into dist/: the client bundle, then a build-time render of
// the page's first state written into dist/index.html, so the window shows the
// finished layout before any script runs.
import { build } from 'vite';
import { copyFile, readFile, rm, writeFile } from 'node:fs/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const ssrOut = path.join(root, '.build-ssr');

await build({ root, logLevel: 'warn' });
await build({
  root,
  logLevel: 'warn',
  build: { ssr: 'src/entry-server.tsx', outDir: ssrOut, emptyOutDir: true, rollupOptions: { output: { manualChunks: undefined } } },
});

const { render } = await import(pathToFileURL(path.join(ssrOut, 'entry-server.js')).href);
const indexPath = path.join(root, 'dist', 'index.html');
const template = placeHeadTags(await readFile(indexPath, 'utf8'));
if (!template.includes('<!--app-html-->')) throw new Error('index.html lost its render marker');
// The document's head already preloads the pictures; drop the hints that the
// server renderer hoists in front of the markup.
const markup = render().replace(/^(?:<link rel="preload"[^>]*\/>)+/, '');
await writeFile(indexPath, template.replace('<!--app-html-->', markup));
await rm(ssrOut, { recursive: true, force: true });
// The not-found page answers under both of its names, byte for byte the same.
await copyFile(path.join(root, 'dist', '404.html'), path.join(root, 'dist', '_not-found.html'));
console.log('front end built into dist/');

// Puts the bundler's style sheet, module preloads and page script right after
// the preloads of the pictures and fonts, before the title, so the head reads:
// pictures, fonts, style sheet, scripts, title, description.
function placeHeadTags(html) {
  const tags = [];
  const take = (pattern) => {
    html = html.replace(pattern, (tag) => {
      tags.push(tag.trim());
      return '';
    });
  };
  take(/\s*<link rel="stylesheet"[^>]*>/g);
  take(/\s*<link rel="modulepreload"[^>]*>/g);
  take(/\s*<script type="module"[^>]*><\/script>/g);
  if (!html.includes('<link rel="preload" as="image"')) throw new Error('index.html lost its picture preloads');
  const anchor = html.lastIndexOf('<link rel="preload"');
  const end = html.indexOf('>', anchor) + 1;
  return html.slice(0, end) + tags.map((tag) => `\n    ${tag}`).join('') + html.slice(end);
}
