// Small helpers that the page's actions share: failure texts, addresses,
// avatars, the backup folder list, dates, and the host's dialogs.
import { convertFileSrc } from './bridge';
import { call } from './commands';

/** Text of a failure: an error's message, a text itself, else its JSON text. */
export function describeError(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    const text = JSON.stringify(error);
    return text === undefined ? 'unknown error' : text;
  } catch {
    return 'unknown error';
  }
}

/** True for a non-empty text that parses as an absolute http: or https: URL. */
export function isHttpUrl(value: unknown): value is string {
  if (typeof value !== 'string' || value === '') return false;
  try {
    const url = new URL(value);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

const windowsPath = /^(?:[A-Za-z]:[\\/]|\\\\)/;

/** The img source for a stored avatar value ('' for no picture). */
export function resolveAvatarSrc(value: string | null | undefined): string {
  const trimmed = (value ?? '').trim();
  if (trimmed === '' || trimmed.startsWith('blob:')) return '';
  if (trimmed.startsWith('data:')) return trimmed;
  if (windowsPath.test(trimmed)) {
    try {
      return convertFileSrc(trimmed);
    } catch {
      return trimmed;
    }
  }
  return trimmed;
}

/**
 * The backup folder list from the settings text: one folder a line (LF or CRLF),
 * trimmed, empty lines dropped, later repeats (ignoring letter case) dropped.
 */
export function parseWorldExportText(text: string): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const line of text.split(/\r?\n/)) {
    const folder = line.trim();
    if (folder === '') continue;
    const key = folder.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(folder);
  }
  return out;
}

/** dd/mm/yyyy of the given day. */
export function formatDayLabel(date: Date): string {
  const dd = String(date.getDate()).padStart(2, '0');
  const mm = String(date.getMonth() + 1).padStart(2, '0');
  return `${dd}/${mm}/${date.getFullYear()}`;
}

/** Reads a chosen file whole as a data: URL. */
export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    try {
      reader.readAsDataURL(file);
    } catch (error) {
      reject(error);
    }
  });
}

/** The folder picker: one folder, or null when cancelled. */
export async function pickFolder(title: string): Promise<string | null> {
  const answer = await call('dialog.open', { directory: true, multiple: false, title });
  if (Array.isArray(answer)) return answer[0] ?? null;
  return typeof answer === 'string' ? answer : null;
}

/** The confirmation dialog; true when the user confirms. */
export async function confirmDialog(
  message: string,
  options: { title: string; kind: string; okLabel: string; cancelLabel: string },
): Promise<boolean> {
  const answer = await call('dialog.confirm', { message, ...options });
  return answer === true;
}
