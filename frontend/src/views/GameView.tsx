// The game view: the game's picture; its actions are in the status and bottom bars.
import { pictureSrcSet, STAGE_SIZES } from '../pictures';

export function GameView() {
  return (
    <div className="vx-orvane-stage">
      <div className="vx-orvane-image-wrap">
        <img
          className="vx-orvane-image"
          src="/images/orvanecover.png"
          srcSet={pictureSrcSet('/images/orvanecover.png')}
          sizes={STAGE_SIZES}
          alt="Voxhollow Orvane cover"
        />
      </div>
    </div>
  );
}
