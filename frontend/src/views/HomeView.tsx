// The home view: the hero picture, the search, three news cards and the rail.
import { HomeCards, HomeRail } from '../news';
import { HERO_SIZES, pictureSrcSet } from '../pictures';
import type { NewsItem } from '../types';

export function HomeView({
  news,
  search,
  onSearch,
  onSelect,
}: {
  news: NewsItem[];
  search: string;
  onSearch: (text: string) => void;
  onSelect: (id: string) => void;
}) {
  return (
    <div className="vx-launcher-home">
      <section className="vx-hero-panel">
        <div className="vx-hero">
          <img
            className="vx-hero-image"
            src="/images/orvane.png"
            srcSet={pictureSrcSet('/images/orvane.png')}
            sizes={HERO_SIZES}
            alt="Voxhollow Orvane cover"
          />
          <div className="vx-hero-overlay">
            <p className="vx-hero-kicker">Voxhollow Orvane Console Edition</p>
            <h2>Project Hub</h2>
            <p>Browse project updates and latest news.</p>
          </div>
        </div>
        <div className="vx-search-strip">
          <label htmlFor="launcher-search">Search...</label>
          <input
            id="launcher-search"
            type="text"
            placeholder="What are you looking for?"
            value={search}
            onChange={(e) => onSearch(e.target.value)}
          />
        </div>
        <div className="vx-home-cards">
          <HomeCards news={news} onSelect={onSelect} />
        </div>
      </section>
      <aside className="vx-home-rail">
        <HomeRail news={news} onSelect={onSelect} />
      </aside>
    </div>
  );
}
