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
// opened. It loads a moment after the page has loaded (its pictures drawn,
// its start-up commands answered and drawn), so that it takes nothing from
// the first paint or the start-up work. An item opened sooner asks for it
// itself.
const MARKDOWN_AFTER_LOAD_MS = 500;
function afterPageLoaded(task: () => void) {
  const later = () => setTimeout(task, MARKDOWN_AFTER_LOAD_MS);
  if (document.readyState === 'complete') later();
  else window.addEventListener('load', later, { once: true });
}
afterPageLoaded(() => {
  loadNewsMarkdown().catch(() => undefined);
});
