import { hydrateRoot, createRoot } from 'react-dom/client';
import { LauncherPage } from './LauncherPage';
import './styles.css';

const container = document.getElementById('root');
if (container) {
  // The document carries the page's first render; take that markup over.
  if (container.firstElementChild) hydrateRoot(container, <LauncherPage />);
  else createRoot(container).render(<LauncherPage />);
}
