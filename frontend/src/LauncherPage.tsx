// The launcher's whole interface: the shell (sidebar, top bar, status bar,
// bottom bar) around the active view, composed from the hooks that hold the
// page's state and actions. There is no routing: the view is one state field.
import { useState, type ReactNode } from 'react';
import { READY } from './hooks/status';
import { useGameActions } from './hooks/useGameActions';
import { useHostEvents } from './hooks/useHostEvents';
import { useLauncherUpdate } from './hooks/useLauncherUpdate';
import { useNews } from './hooks/useNews';
import { useProfiles } from './hooks/useProfiles';
import { useSettings } from './hooks/useSettings';
import { useStartup } from './hooks/useStartup';
import { BottomBar } from './shell/BottomBar';
import { Sidebar } from './shell/Sidebar';
import { StatusBar } from './shell/StatusBar';
import { TopBar } from './shell/TopBar';
import type { ViewKey } from './types';
import { GameView } from './views/GameView';
import { HomeView } from './views/HomeView';
import { NewsView } from './views/NewsView';
import { ProfileView } from './views/ProfileView';
import { SettingsView } from './views/SettingsView';

export function LauncherPage() {
  const [activeView, setActiveView] = useState<ViewKey>('home');
  const [statusText, setStatus] = useState(READY);

  const launcher = useLauncherUpdate(setStatus);
  const game = useGameActions(setStatus);
  const { refreshActionState } = game;
  const profiles = useProfiles({ setStatus, refreshActionState, showView: setActiveView });
  const news = useNews({ setStatus, showView: setActiveView });
  const settings = useSettings({ setStatus, refreshActionState });

  // The start-up sequence's first call goes out before the subscriptions'.
  useStartup({ setStatus, profiles, game, news, settings, launcher });
  useHostEvents({
    'download-progress': game.onDownloadProgress,
    'game-state-changed': game.onGameState,
    'launcher-update-progress': launcher.onProgress,
  });

  // Work that changes the game's files or process, or the launcher itself:
  // while it runs, the controls that would start such work again are off.
  const busy = game.downloading || game.closing || game.uninstalling || launcher.installingLauncher;

  const launch = () => void game.onLaunch(profiles.activeProfile);
  const onTopBarPlay = () => {
    setActiveView('orvane');
    launch();
  };

  let primaryLabel: string;
  let onPrimaryAction: () => void;
  if (activeView === 'orvane') {
    primaryLabel = game.isPlaying ? 'playing' : game.actionState.label;
    onPrimaryAction = launch;
  } else if (activeView === 'news') {
    primaryLabel = 'refresh';
    onPrimaryAction = () => void news.onRefreshNews(false);
  } else if (activeView === 'profile') {
    primaryLabel = 'create profile';
    onPrimaryAction = () => void profiles.onCreateProfile();
  } else {
    primaryLabel = 'save settings';
    onPrimaryAction = () => void settings.onSaveSettings();
  }

  let content: ReactNode;
  if (activeView === 'home') {
    content = (
      <HomeView
        news={news.filteredNews}
        search={news.search}
        onSearch={news.setSearch}
        onSelect={news.openFromHome}
      />
    );
  } else if (activeView === 'orvane') {
    content = <GameView />;
  } else {
    // A view, and each news item, opens scrolled to its top: keyed, the
    // scrolling element is not reused from the view or item shown before.
    const scrollKey = activeView === 'news' ? `news:${news.selectedNews?.id ?? ''}` : activeView;
    content = (
      <div key={scrollKey} className="h-full overflow-auto bg-[#161616] p-4">
        {activeView === 'news' ? (
          <NewsView
            news={news.filteredNews}
            selected={news.selectedNews}
            onSelect={news.select}
            onBack={() => news.select(null)}
            onOpen={news.onOpenOnGithub}
          />
        ) : activeView === 'profile' ? (
          <ProfileView profiles={profiles} />
        ) : (
          <SettingsView settings={settings} launcher={launcher} />
        )}
      </div>
    );
  }

  const onGameView = activeView === 'orvane';
  return (
    <main className="vx-launcher-page">
      <Sidebar activeView={activeView} profile={profiles.activeProfile} onShow={setActiveView} />
      <section className="vx-main">
        <TopBar
          activeView={activeView}
          playDisabled={busy || game.launching}
          onPlay={onTopBarPlay}
          onRefresh={() => void news.onRefreshNews(false)}
        />
        {content}
        <StatusBar
          statusText={statusText}
          progress={launcher.progress ?? game.progress}
          actions={
            onGameView
              ? {
                  checking: game.checkingGame,
                  checkDisabled: busy || game.checkingGame,
                  uninstallDisabled: busy || game.isPlaying || !game.actionState.installed,
                  onCheckUpdates: () => void game.onCheckUpdates(),
                  onUninstall: () => void game.onUninstall(),
                }
              : null
          }
        />
        <BottomBar
          release={game.release}
          updateAvailable={game.actionState.updateAvailable}
          primaryLabel={primaryLabel}
          primaryDisabled={onGameView && (busy || game.isPlaying)}
          onPrimary={onPrimaryAction}
          stop={onGameView && game.isPlaying ? { disabled: game.closing, onStop: () => void game.onStopGame() } : null}
        />
      </section>
    </main>
  );
}

export default LauncherPage;
