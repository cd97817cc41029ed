export interface Point {
  x: number;
  y: number;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * The triangle a pointer may cross on its way into an open submenu without closing it: from the
 * pointer to the two corners of the submenu's near edge. None while the pointer is over the submenu.
 */
export function safeAreaPolygon(pointer: Point, submenu: Box): Point[] | undefined {
  const inside = pointer.x >= submenu.left && pointer.x <= submenu.right && pointer.y >= submenu.top && pointer.y <= submenu.bottom;
  if (inside) return undefined;
  const toRight = pointer.x < submenu.left;
  const toLeft = pointer.x > submenu.right;
  if (!toRight && !toLeft) return undefined;
  const edge = toRight ? submenu.left : submenu.right;
  return [pointer, { x: edge, y: submenu.top }, { x: edge, y: submenu.bottom }];
}
