// The product's mark beside its name, as the home page's header shows it. The mark is the
// application icon's own drawing, bundled with the interface (no network load).
import markUrl from '../../../../resources/icons/corvane.svg';
import { useT } from '../../i18n';

export { markUrl as productMarkUrl };

export function ProductLockup({ height }: { height: number }) {
  const t = useT();
  const name = t('app.productName');
  return (
    <span className="product-lockup" data-testid="product-lockup" style={{ height, fontSize: Math.round(height / 2) }}>
      <img className="product-lockup__mark" src={markUrl} alt={name} width={height} height={height} draggable={false} />
      <span className="product-lockup__wordmark" aria-hidden="true">
        {name}
      </span>
    </span>
  );
}
