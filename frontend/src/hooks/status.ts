// The status bar's text is the page's one shared line: every action writes
// it, and the actions whose command answers with a status text show that.
import { describeError } from '../host';

/** The status text of a page that has been told nothing else. */
export const READY = 'Ready to launch';

/** Writes the status bar's text. */
export type SetStatus = (text: string) => void;

/**
 * Shows what a command that answers with a status text came to: that
 * status, or `failedPrefix` followed by the failure's text. Answers the
 * answer, or null when the call failed.
 */
export async function showStatusOf<T extends { status: string }>(
  setStatus: SetStatus,
  request: Promise<T | null>,
  failedPrefix: string,
): Promise<{ answer: T | null } | null> {
  try {
    const answer = await request;
    setStatus(answer?.status ?? '');
    return { answer };
  } catch (error) {
    setStatus(`${failedPrefix}${describeError(error)}`);
    return null;
  }
}
