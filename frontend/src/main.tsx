import { hydrateRoot, createRoot } from 'react-dom/client';
import { LauncherPage } from './LauncherPage';
import { loadNewsMarkdown } from './news';
import './styles.css';

const container = document.getElementById('root');
if (container) {
  // The document carries the page's first render; take that markup over.
  if (container.firstElementChild) hydrateRoot(container, <LauncherPage />);
  else createRoot(container).render(<LauncherPage />);
}

// The markdown renderer of the news bodies is needed only once an item is
// opened: it loads once the window has drawn the page with its pictures (the
// load event, then one more frame), so that it takes nothing from the first
// paint. An item opened before that asks for it itself.
function afterPagePainted(task: () => void) {
  const nextFrame = () => requestAnimationFrame(() => setTimeout(task, 0));
  if (document.readyState === 'complete') nextFrame();
  else window.addEventListener('load', nextFrame, { once: true });
}
afterPagePainted(() => {
  loadNewsMarkdown().catch(() => undefined);
});
