// The bottom bar: the release cell, the primary button of the view (with the
// stop button on the game view while the game runs), and the disclaimer.
import { ActionButton } from './ActionButton';

/** The stop button, shown on the game view while the game runs. */
export interface StopAction {
  disabled: boolean;
  onStop: () => void;
}

export function BottomBar({
  release,
  updateAvailable,
  primaryLabel,
  primaryDisabled,
  onPrimary,
  stop,
}: {
  release: string;
  updateAvailable: boolean;
  primaryLabel: string;
  primaryDisabled: boolean;
  onPrimary: () => void;
  stop: StopAction | null;
}) {
  return (
    <footer className="vx-bottombar">
      <div className="vx-release">
        <p className="vx-release-label">Latest Release</p>
        <p className="vx-release-value">{release}</p>
        {updateAvailable ? <span className="vx-update-badge">Update Available</span> : null}
      </div>
      <div className="vx-play-actions">
        <ActionButton className="vx-play-button" disabled={primaryDisabled} onClick={onPrimary}>
          {primaryLabel}
        </ActionButton>
        {stop ? (
          <button
            type="button"
            className="vx-stop-btn"
            title="Close game instance"
            disabled={stop.disabled}
            onClick={stop.onStop}
          >
            X
          </button>
        ) : null}
      </div>
      <div className="vx-disclaimer">NOT ASSOCIATED OR APPROVED BY MARROWICK</div>
    </footer>
  );
}
