// The profile view: the profiles with their row actions, the editor, and the
// New Profile form (the bottom bar's button creates the profile).
import type { ChangeEvent } from 'react';
import { resolveAvatarSrc } from '../host';
import type { Profiles } from '../hooks/useProfiles';
import type { ProfileEntry } from '../types';
import { fieldClass, fileClass, firstLabelClass, labelClass, panelClass } from './form';

const previewClass = 'mt-3 h-20 w-20 rounded-sm border border-black object-cover';
const emptyPreviewClass = 'mt-3 h-20 w-20 rounded-sm border border-black bg-[#131313]';

/** The name and avatar fields, as the editor and the New Profile form draw them. */
function NameAndAvatarFields({
  name,
  onName,
  onAvatar,
  disabled,
}: {
  name: string;
  onName: (name: string) => void;
  onAvatar: (event: ChangeEvent<HTMLInputElement>) => Promise<void>;
  disabled?: boolean;
}) {
  return (
    <>
      <label className={firstLabelClass}>Profile name</label>
      <input
        className={fieldClass}
        value={name}
        placeholder="e.g. Survival Main"
        disabled={disabled}
        onChange={(e) => onName(e.target.value)}
      />
      <label className={labelClass}>Avatar image</label>
      <input
        type="file"
        accept="image/*"
        className={fileClass}
        disabled={disabled}
        onChange={(e) => void onAvatar(e)}
      />
    </>
  );
}

function ProfileRow({ entry, profiles }: { entry: ProfileEntry; profiles: Profiles }) {
  const src = resolveAvatarSrc(entry.avatar);
  const active = entry.id === profiles.activeProfileId;
  const { lastProfileOnly } = profiles;
  return (
    <div
      className={`flex w-full items-center gap-3 border px-3 py-2 ${
        active ? 'border-vx-green bg-[#2a2a2a]' : 'border-black bg-[#1b1b1b]'
      }`}
    >
      <button
        type="button"
        className="flex min-w-0 flex-1 items-center gap-3 text-left"
        onClick={() => void profiles.onSelectProfile(entry)}
      >
        {src ? (
          <img className="h-10 w-10 rounded-sm object-cover" src={src} alt={entry.name} />
        ) : (
          <div className="h-10 w-10 rounded-sm border border-black bg-[#131313]" />
        )}
        <div className="min-w-0">
          <p className="truncate text-sm">{entry.name}</p>
          <p className="text-xs text-zinc-400">
            Created on <span className="whitespace-nowrap">{entry.createdAt}</span>
          </p>
        </div>
      </button>
      <button type="button" className="vx-row-btn" title="Edit profile" onClick={() => profiles.onEditProfile(entry)}>
        Edit
      </button>
      <button
        type="button"
        className="vx-row-btn danger"
        title={lastProfileOnly ? 'Cannot delete last profile' : 'Delete profile'}
        disabled={lastProfileOnly}
        onClick={() => void profiles.onDeleteProfile(entry)}
      >
        Del
      </button>
    </div>
  );
}

function ProfileEditor({ profiles }: { profiles: Profiles }) {
  const { editingProfile, editSaving, editorMessage } = profiles;
  if (!editingProfile) {
    return <p className="mt-3 text-xs text-zinc-400">Select Edit on a profile to change name and avatar.</p>;
  }
  const previewSrc = resolveAvatarSrc(profiles.editAvatar);
  return (
    <>
      <p className="mt-2 text-xs text-zinc-400">ID: {editingProfile.id}</p>
      <NameAndAvatarFields
        name={profiles.editName}
        onName={profiles.changeEditName}
        onAvatar={profiles.onEditAvatarChosen}
        disabled={editSaving}
      />
      {previewSrc ? (
        <img className={previewClass} src={previewSrc} alt="Edit avatar preview" />
      ) : (
        <div className={emptyPreviewClass} />
      )}
      {editorMessage.message ? (
        <p className={`mt-3 text-xs ${editorMessage.kind === 'error' ? 'text-red-400' : 'text-vx-green'}`}>
          {editorMessage.message}
        </p>
      ) : null}
      <button
        type="button"
        className="btn-secondary mt-4 !px-4 !py-2 !text-xs"
        disabled={editSaving}
        onClick={() => void profiles.onSaveProfile()}
      >
        {editSaving ? 'Saving...' : 'Save'}
      </button>
    </>
  );
}

export function ProfileView({ profiles }: { profiles: Profiles }) {
  return (
    <div className="mx-auto grid max-w-7xl gap-4 xl:grid-cols-3">
      <section className={panelClass}>
        <h3 className="text-xl">Profiles</h3>
        <p className="mt-2 text-xs text-zinc-400">
          {profiles.lastProfileOnly
            ? 'Delete is disabled: you cannot remove the last profile.'
            : 'Select an active profile or open the editor.'}
        </p>
        <div className="mt-3 space-y-2">
          {profiles.profiles.map((entry) => (
            <ProfileRow key={entry.id} entry={entry} profiles={profiles} />
          ))}
        </div>
      </section>

      <section className={panelClass}>
        <h3 className="text-xl">Edit Profile</h3>
        <ProfileEditor profiles={profiles} />
      </section>

      <section className={panelClass}>
        <h3 className="text-xl">New Profile</h3>
        <NameAndAvatarFields
          name={profiles.newName}
          onName={profiles.setNewName}
          onAvatar={profiles.onNewAvatarChosen}
        />
        {profiles.newAvatar !== '' ? (
          <img className={previewClass} src={resolveAvatarSrc(profiles.newAvatar)} alt="Avatar preview" />
        ) : null}
        <p className="mt-4 text-xs text-zinc-400">
          Note: avatar data is stored with the profile and kept persistently.
        </p>
      </section>
    </div>
  );
}
