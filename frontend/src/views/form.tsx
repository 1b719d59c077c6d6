// The panels, field labels, fields and checkboxes of the profile and settings views.

export const panelClass = 'border border-black bg-[#202020] p-4 text-white shadow-card-left';
export const labelClass = 'mt-4 block text-xs uppercase tracking-[0.12em] text-zinc-400';
export const firstLabelClass = 'mt-3 block text-xs uppercase tracking-[0.12em] text-zinc-400';
export const fieldClass =
  'mt-1 w-full border border-black bg-[#121212] px-3 py-2 text-sm outline-none focus:border-vx-blue';
export const fileClass = 'mt-1 w-full text-sm';
export const smallButtonClass = 'btn-secondary !px-3 !py-2 !text-xs';

export function Checkbox({
  checked,
  onChange,
  label,
  margin,
}: {
  checked: boolean;
  onChange: () => void;
  label: string;
  margin: string;
}) {
  return (
    <label className={`vx-checkbox text-sm ${margin}`}>
      <input type="checkbox" checked={checked} onChange={onChange} />
      <span className="vx-checkbox-box" aria-hidden="true">
        {checked ? <span className="vx-checkbox-mark" /> : null}
      </span>
      <span>{label}</span>
    </label>
  );
}
