// The status bar: the status text, the progress track while a download, a
// launch or a launcher update runs, and on the game view its two actions.
import type { Progress } from '../types';

function TrashIcon() {
  return (
    <svg viewBox="0 0 24 24" aria-hidden="true">
      <path fill="currentColor" d="M9 3h6l1 2h4v2H4V5h4l1-2zm1 6h2v9h-2V9zm4 0h2v9h-2V9zM7 9h2v9H7V9z" />
    </svg>
  );
}

/** The game view's actions in the status bar. */
export interface GameStatusActions {
  checking: boolean;
  checkDisabled: boolean;
  uninstallDisabled: boolean;
  onCheckUpdates: () => void;
  onUninstall: () => void;
}

export function StatusBar({
  statusText,
  progress,
  actions,
}: {
  statusText: string;
  progress: Progress | null;
  actions: GameStatusActions | null;
}) {
  return (
    <div className="vx-statusbar">
      <div className="vx-status-content">
        <p className="vx-status-text">Status: {statusText}</p>
        {progress ? (
          <>
            <div
              className="vx-download-progress-track"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={progress.value}
            >
              <div className="vx-download-progress-fill" style={{ width: `${progress.value}%` }} />
            </div>
            {progress.details ? <p className="vx-download-progress-details">{progress.details}</p> : null}
          </>
        ) : null}
      </div>
      {actions ? (
        <div className="vx-status-actions">
          <button
            type="button"
            className="btn-secondary !px-3 !py-1 !text-xs"
            disabled={actions.checkDisabled}
            onClick={actions.onCheckUpdates}
          >
            {actions.checking ? 'Checking...' : 'Check Updates'}
          </button>
          <button
            type="button"
            className="vx-icon-btn"
            title="Uninstall"
            disabled={actions.uninstallDisabled}
            onClick={actions.onUninstall}
          >
            <TrashIcon />
          </button>
        </div>
      ) : null}
    </div>
  );
}
