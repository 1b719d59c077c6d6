// Build-time render of the page's first state, written into index.html.
import { renderToString } from 'react-dom/server';
import { LauncherPage } from './LauncherPage';

export function render(): string {
  return renderToString(<LauncherPage />);
}
