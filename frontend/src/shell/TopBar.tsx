// The top bar: the view's picture and title, the play button on every view
// but the game's, and the news refresh on the news view.
import { pictureSrcSet, TOPBAR_ICON_SIZES } from '../pictures';
import type { ViewKey } from '../types';
import { ActionButton } from './ActionButton';
import { viewIcons, viewTitles } from './navigation';

export function TopBar({
  activeView,
  playDisabled,
  onPlay,
  onRefresh,
}: {
  activeView: ViewKey;
  playDisabled: boolean;
  onPlay: () => void;
  onRefresh: () => void;
}) {
  // The profile view has no picture of its own: it shows the home picture.
  const icon = viewIcons[activeView === 'profile' ? 'home' : activeView];
  return (
    <header className="vx-topbar">
      <div className="vx-topbar-brand">
        <span className="vx-topbar-vxicon">
          <img
            className="vx-topbar-icon-image"
            src={icon}
            srcSet={pictureSrcSet(icon)}
            sizes={TOPBAR_ICON_SIZES}
            alt=""
            aria-hidden="true"
          />
        </span>
        <p className="vx-topbar-title">{viewTitles[activeView]}</p>
      </div>
      {activeView !== 'orvane' ? (
        <div className="vx-topbar-center">
          <ActionButton className="vx-topbar-play" disabled={playDisabled} onClick={onPlay}>
            Play Orvane Edition
          </ActionButton>
        </div>
      ) : null}
      <div className="vx-topbar-right">
        {activeView === 'news' ? (
          <button
            type="button"
            className="btn-secondary vx-topbar-refresh !px-3 !py-2 !text-xs"
            onClick={onRefresh}
          >
            Refresh
          </button>
        ) : null}
      </div>
    </header>
  );
}
