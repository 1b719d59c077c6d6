// Builds the page into dist/: the client bundle, then a build-time render of
// the page's first state written into dist/index.html, so the window shows the
// finished layout before any script runs.
import { build } from 'vite';
import { readFile, rm, writeFile } from 'node:fs/promises';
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
const template = await readFile(indexPath, 'utf8');
if (!template.includes('<!--app-html-->')) throw new Error('index.html lost its render marker');
// The document's head already preloads the pictures; drop the hints that the
// server renderer hoists in front of the markup.
const markup = render().replace(/^(?:<link rel="preload"[^>]*\/>)+/, '');
await writeFile(indexPath, template.replace('<!--app-html-->', markup));
await rm(ssrOut, { recursive: true, force: true });
console.log('front end built into dist/');
