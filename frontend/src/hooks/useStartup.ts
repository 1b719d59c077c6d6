// The start-up sequence, once per page life: the stored data into every part
// of the page, then the host's action state, a silent news refresh and, when
// the stored setting asks for it, the automatic launcher update. Without a
// start-up answer the page keeps its first state and asks nothing more.
import { useEffect, useRef } from 'react';
import { callOrNull } from '../commands';
import { READY, type SetStatus } from './status';
import type { GameActions } from './useGameActions';
import type { LauncherUpdate } from './useLauncherUpdate';
import type { News } from './useNews';
import type { Profiles } from './useProfiles';
import type { Settings } from './useSettings';

export interface StartupTargets {
  setStatus: SetStatus;
  profiles: Profiles;
  game: GameActions;
  news: News;
  settings: Settings;
  launcher: LauncherUpdate;
}

export function useStartup(page: StartupTargets) {
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    // The first drawing's hooks serve the whole sequence: what it calls
    // changes the page only through state setters.
    const { setStatus, profiles, game, news, settings, launcher } = page;
    void (async () => {
      const boot = await callOrNull('get_bootstrap_data');
      if (!boot) return;
      const data = boot.data ?? {};
      const stored = data.launcher ?? {};
      profiles.takeStored(data.profiles ?? [], stored.activeProfileId);
      setStatus(stored.status || READY);
      game.setIsPlaying(stored.isPlaying === true);
      news.setNews(data.news ?? []);
      const storedSettings = data.settings ?? {};
      settings.takeStored(storedSettings);

      await game.refreshActionState();
      await news.onRefreshNews(true);
      if (storedSettings.autoUpdate === true) await launcher.updateAutomatically();
    })();
    // The start-up sequence runs once per page life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
