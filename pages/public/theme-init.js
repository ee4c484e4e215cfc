// Runs before the first paint of every page: a new window paints in the user's colour scheme
// before any module has loaded. Kept a classic external script because the pages allow no inline
// script.
(function () {
  try {
    var choice = localStorage.getItem("ombrisk.theme");
    var dark =
      choice === "dark" ||
      (choice !== "light" && window.matchMedia("(prefers-color-scheme: dark)").matches);
    document.documentElement.classList.toggle("dark", dark);
  } catch (e) {
    // no storage: the theme module follows shortly
  }
})();
