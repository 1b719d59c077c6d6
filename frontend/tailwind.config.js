/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  theme: {
    extend: {
      colors: {
        'vx-green': '#66a129',
        'vx-blue': '#79d9f8',
      },
      fontFamily: {
        voxhollow: ['Voxhollow', 'sans-serif'],
      },
      boxShadow: {
        'card-left': '5px 3px 0 1px #00000040',
      },
    },
  },
  plugins: [],
};
