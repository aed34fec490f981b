// Lint rules of the offline page scripts: the oldest browser dialect, plain scripts, and
// each file only up to the module-export marker (the tail is for the desktop interface and
// never reaches a page). Run through ui/scripts/lint-client-packages.mjs.
const MARKER = '//@@ES_MODULE_EXPORT';

const tail = {
  processors: {
    script: {
      preprocess(text) {
        const at = text.indexOf(MARKER);
        return [at < 0 ? text : text.slice(0, at)];
      },
      postprocess(messages) {
        return messages[0];
      },
      supportsAutofix: false
    }
  }
};

const browser = {
  window: 'readonly',
  document: 'readonly',
  navigator: 'readonly',
  location: 'readonly',
  Event: 'readonly',
  Blob: 'readonly',
  URL: 'readonly',
  setTimeout: 'readonly',
  clearTimeout: 'readonly',
  JSON: 'readonly',
  CorvaneReply: 'readonly',
  CorvaneShell: 'readonly'
};

export default [
  {
    files: ['**/*.js'],
    ignores: ['eslint.config.js'],
    plugins: { tail },
    processor: 'tail/script',
    languageOptions: { ecmaVersion: 5, sourceType: 'script', globals: browser },
    rules: {
      'no-undef': 'error',
      'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none' }],
      'no-redeclare': ['error', { builtinGlobals: false }],
      'no-dupe-keys': 'error',
      'no-unreachable': 'error',
      'no-empty': ['error', { allowEmptyCatch: true }],
      'no-cond-assign': ['error', 'except-parens'],
      'no-eval': 'error',
      'no-implied-eval': 'error',
      'no-new-func': 'error',
      'no-script-url': 'error',
      'no-restricted-properties': [
        'error',
        { property: 'innerHTML', message: 'Build elements from text nodes.' },
        { property: 'outerHTML', message: 'Build elements from text nodes.' },
        { property: 'insertAdjacentHTML', message: 'Build elements from text nodes.' }
      ],
      'no-restricted-syntax': ['error', { selector: "CallExpression[callee.property.name='write']", message: 'No document.write.' }]
    }
  }
];
