// The browser front of the view layer: shows the trees the host pushes over
// Server-Sent Events and posts what the person does back to it.
(function () {
  'use strict';
  const token = new URLSearchParams(location.search).get('token') || '';
  const query = '?token=' + encodeURIComponent(token);

  function post(path, body) {
    return fetch(path + query, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    }).catch(() => {});
  }
  function send(node, kind, extra) {
    return post('/event', Object.assign({ node: node, kind: kind }, extra || {}));
  }

  // Keeps what the person is typing and where the focus is while trees change.
  function patch(html) {
    const app = document.getElementById('app');
    morphdom(app, html, {
      onBeforeElUpdated: function (from, to) {
        if (from === document.activeElement && (from.tagName === 'INPUT' || from.tagName === 'TEXTAREA')) {
          to.value = from.value;
        }
        return true;
      },
    });
    observeGeometry();
    scrollToTargets();
    window.dispatchEvent(new CustomEvent('tandri-patched'));
  }

  const observed = new WeakSet();
  const sizes = new Map();
  const resizeObserver = new ResizeObserver(function (entries) {
    for (const entry of entries) {
      const node = entry.target.getAttribute('data-geometry');
      const box = entry.borderBoxSize && entry.borderBoxSize[0];
      const width = box ? box.inlineSize : entry.contentRect.width;
      const height = box ? box.blockSize : entry.contentRect.height;
      const key = width + 'x' + height;
      if (sizes.get(node) === key) continue;
      sizes.set(node, key);
      send(node, 'geometry', { width: width, height: height });
    }
  });
  function observeGeometry() {
    document.querySelectorAll('[data-geometry]').forEach(function (element) {
      if (!observed.has(element)) {
        observed.add(element);
        resizeObserver.observe(element);
      }
    });
  }

  const scrolled = new Map();
  function scrollToTargets() {
    document.querySelectorAll('[data-scroll-to]').forEach(function (scroller) {
      const id = scroller.getAttribute('data-scroll-to');
      const serial = id + '#' + scroller.getAttribute('data-scroll-serial');
      if (scrolled.get(scroller) === serial) return;
      const target = Array.from(scroller.querySelectorAll('[data-key]')).find(function (e) {
        return e.getAttribute('data-key') === id;
      });
      if (!target) return;
      scrolled.set(scroller, serial);
      target.scrollIntoView({ block: scroller.getAttribute('data-scroll-anchor') || 'center' });
    });
  }

  document.addEventListener('click', function (event) {
    const element = event.target.closest('[data-tap],[data-select],[data-swipe],[data-refresh],[data-dismiss],[data-alert]');
    if (!element || element.disabled) return;
    if (element.tagName === 'SELECT') return;
    if (element.hasAttribute('data-tap')) send(element.getAttribute('data-tap'), 'tap');
    else if (element.hasAttribute('data-select')) send(element.getAttribute('data-select'), 'select', { text: element.getAttribute('data-value') });
    else if (element.hasAttribute('data-swipe')) send(element.getAttribute('data-swipe'), 'swipeAction', { index: Number(element.getAttribute('data-index')) });
    else if (element.hasAttribute('data-refresh')) send(element.getAttribute('data-refresh'), 'refresh');
    else if (element.hasAttribute('data-dismiss')) send(element.getAttribute('data-dismiss'), 'dismissSheet');
    else if (element.hasAttribute('data-alert')) send(element.getAttribute('data-alert'), 'alertButton', { index: Number(element.getAttribute('data-index')) });
  });
  document.addEventListener('input', function (event) {
    const element = event.target;
    if (element.hasAttribute('data-input')) send(element.getAttribute('data-input'), 'input', { text: element.value });
  });
  document.addEventListener('change', function (event) {
    const element = event.target;
    if (element.hasAttribute('data-toggle')) send(element.getAttribute('data-toggle'), 'toggle', { flag: element.checked });
    else if (element.tagName === 'SELECT' && element.hasAttribute('data-select')) send(element.getAttribute('data-select'), 'select', { text: element.value });
    else if (element.hasAttribute('data-date')) send(element.getAttribute('data-date'), 'setDate', { text: element.value });
  });
  document.addEventListener('focusin', function (event) {
    const node = event.target.getAttribute && event.target.getAttribute('data-focus');
    if (node) send(node, 'focus', { flag: true });
  });
  document.addEventListener('focusout', function (event) {
    const node = event.target.getAttribute && event.target.getAttribute('data-focus');
    if (node) send(node, 'focus', { flag: false });
  });

  let drag = null;
  document.addEventListener('pointerdown', function (event) {
    const element = event.target.closest('[data-drag]');
    if (element) drag = { node: element.getAttribute('data-drag'), x: event.clientX, y: event.clientY };
  });
  document.addEventListener('pointermove', function (event) {
    if (drag) send(drag.node, 'dragChanged', { width: event.clientX - drag.x, height: event.clientY - drag.y });
  });
  document.addEventListener('pointerup', function (event) {
    if (!drag) return;
    send(drag.node, 'dragEnded', { width: event.clientX - drag.x, height: event.clientY - drag.y });
    drag = null;
  });

  function reportScene() {
    post('/scene', { phase: document.visibilityState === 'visible' ? 'active' : 'background' });
  }
  const dark = window.matchMedia('(prefers-color-scheme: dark)');
  function reportScheme() {
    post('/scene', { scheme: dark.matches ? 'dark' : 'light' });
  }
  document.addEventListener('visibilitychange', reportScene);
  dark.addEventListener('change', reportScheme);

  const source = new EventSource('/events' + query);
  source.onmessage = function (message) {
    patch(JSON.parse(message.data).html);
  };
  reportScene();
  reportScheme();
})();
