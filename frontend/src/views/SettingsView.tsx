// The settings view: the launcher's update and start options, the install
// path, the backup folders and the manual world export (the bottom bar's
// button saves the form).
import type { LauncherUpdate } from '../hooks/useLauncherUpdate';
import { DEFAULT_INSTALL_PATH, type Settings } from '../hooks/useSettings';
import { Checkbox, fieldClass, labelClass, panelClass, smallButtonClass } from './form';

export function SettingsView({ settings, launcher }: { settings: Settings; launcher: LauncherUpdate }) {
  const { checkingLauncher, installingLauncher, updateAvailable } = launcher;
  return (
    <div className="mx-auto grid max-w-4xl gap-4">
      <section className={panelClass}>
        <h3 className="text-xl">Launcher Settings</h3>
        <Checkbox
          checked={settings.autoUpdate}
          onChange={settings.toggleAutoUpdate}
          label="Auto update launcher"
          margin="mt-4"
        />
        <p className="mt-2 text-xs text-zinc-400">
          {updateAvailable
            ? `Launcher update ready: ${launcher.launcherUpdate?.version || 'new version'}`
            : 'No pending launcher update detected.'}
        </p>
        <div className="mt-2 flex flex-wrap items-center gap-2">
          <button
            type="button"
            className={smallButtonClass}
            disabled={checkingLauncher || installingLauncher}
            onClick={() => void launcher.onCheckLauncherUpdate(false)}
          >
            {checkingLauncher ? 'Checking launcher...' : 'Check launcher update'}
          </button>
          <button
            type="button"
            className={smallButtonClass}
            disabled={!updateAvailable || installingLauncher || checkingLauncher}
            onClick={() => void launcher.onInstallLauncherUpdate(false)}
          >
            {installingLauncher ? 'Installing...' : 'Install launcher update now'}
          </button>
        </div>
        <Checkbox
          checked={settings.closeOnLaunch}
          onChange={settings.toggleCloseOnLaunch}
          label="Close launcher on game start"
          margin="mt-2"
        />
        <label className={labelClass}>Install Path</label>
        <input
          className={fieldClass}
          value={settings.installPath}
          placeholder={DEFAULT_INSTALL_PATH}
          onChange={(e) => settings.setInstallPath(e.target.value)}
        />
        <p className="mt-4 text-xs text-zinc-400">Path used to store nightly downloads and game files.</p>
        <label className={labelClass}>World backup folders (one per line)</label>
        <textarea
          className="mt-1 h-24 w-full resize-y border border-black bg-[#121212] px-3 py-2 text-sm outline-none focus:border-vx-blue"
          value={settings.worldExportText}
          placeholder={'D:/VoxhollowBackups\nE:/Cloud/Worlds'}
          onChange={(e) => settings.setWorldExportText(e.target.value)}
        />
        <label className={labelClass}>Manual export to another folder</label>
        <div className="mt-1 flex flex-wrap items-center gap-2">
          <input
            className="min-w-[260px] flex-1 border border-black bg-[#121212] px-3 py-2 text-sm outline-none focus:border-vx-blue"
            value={settings.manualExportDir}
            placeholder="e.g. D:/BackupNow"
            onChange={(e) => settings.setManualExportDir(e.target.value)}
          />
          <button type="button" className={smallButtonClass} onClick={() => void settings.onBrowseExportFolder()}>
            Browse
          </button>
          <button
            type="button"
            className={smallButtonClass}
            disabled={settings.exporting}
            onClick={() => void settings.onExportWorlds()}
          >
            {settings.exporting ? 'Exporting...' : 'Export Worlds'}
          </button>
        </div>
        <p className="mt-3 text-xs text-zinc-400">
          Save settings to persist default backup folders. Export Worlds uses the manual folder (if set) and all
          saved folders.
        </p>
      </section>
    </div>
  );
}
