// The sidebar: the active profile (it opens the profile view), the views,
// and settings at its foot.
import { resolveAvatarSrc } from '../host';
import { pictureSrcSet, SIDEBAR_ICON_SIZES } from '../pictures';
import type { ProfileEntry, ViewKey } from '../types';
import { navItems, viewIcons } from './navigation';

function NavIcon({ view }: { view: ViewKey }) {
  const src = viewIcons[view];
  return (
    <img
      src={src}
      srcSet={pictureSrcSet(src)}
      sizes={SIDEBAR_ICON_SIZES}
      alt=""
      aria-hidden="true"
      className="vx-nav-icon-image"
    />
  );
}

export function Sidebar({
  activeView,
  profile,
  onShow,
}: {
  activeView: ViewKey;
  profile: ProfileEntry | undefined;
  onShow: (view: ViewKey) => void;
}) {
  const avatarSrc = resolveAvatarSrc(profile?.avatar);
  const itemClass = (view: ViewKey) => `vx-nav-item${activeView === view ? ' is-active' : ''}`;
  return (
    <aside className="vx-sidebar">
      <button
        type="button"
        className={`vx-profile${activeView === 'profile' ? ' is-active' : ''}`}
        onClick={() => onShow('profile')}
      >
        <div className="vx-profile-avatar">
          {avatarSrc ? (
            <img className="vx-profile-avatar-img" src={avatarSrc} alt={profile?.name || 'Player avatar'} />
          ) : null}
        </div>
        <div>
          <p className="vx-profile-name">{profile?.name ?? 'Player'}</p>
          <p className="vx-profile-sub">Profile</p>
        </div>
      </button>
      <nav className="vx-sidebar-nav">
        {navItems.map(([key, label]) => (
          <button key={key} type="button" className={itemClass(key)} onClick={() => onShow(key)}>
            <span className={`vx-nav-icon vx-nav-icon-${key}`}>
              <NavIcon view={key} />
            </span>
            <span>{label}</span>
          </button>
        ))}
      </nav>
      <div className="vx-sidebar-footer">
        <button type="button" className={itemClass('settings')} onClick={() => onShow('settings')}>
          <span className="vx-nav-icon">
            <NavIcon view="settings" />
          </span>
          <span>Settings</span>
        </button>
      </div>
    </aside>
  );
}
