// Opens the page's canvas through the web SDL2, draws one rectangle and one line of text
// (SDL2_ttf over FreeType, from the embedded UI font) with SDL's renderer each browser frame
// and reports the renderer in the page title, so a headless browser's screenshot and DOM
// show whether video and fonts work.
#include <SDL.h>
#include <SDL_ttf.h>
#include <emscripten.h>

#include <cstdio>

namespace {

EM_JS(void, SetTitle, (const char* text), { document.title = UTF8ToString(text); });

struct Smoke {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* text = nullptr;
  SDL_Rect textRect{};
  int frames = 0;
  char name[64] = {};
};

void Frame(void* arg) {
  auto* s = static_cast<Smoke*>(arg);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  SDL_SetRenderDrawColor(s->renderer, 20, 30, 60, 255);
  SDL_RenderClear(s->renderer);
  const SDL_Rect rect{90, 180, 360, 600};
  SDL_SetRenderDrawColor(s->renderer, 250, 140, 20, 255);
  SDL_RenderFillRect(s->renderer, &rect);
  if (s->text) SDL_RenderCopy(s->renderer, s->text, nullptr, &s->textRect);
  SDL_RenderPresent(s->renderer);
  if (++s->frames == 3) {
    char title[96];
    std::snprintf(title, sizeof title, "drawn %s", s->name);
    std::printf("smoke: %s\n", title);
    SetTitle(title);
  }
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::printf("smoke: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("smoke", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 540, 960, 0);
  static Smoke smoke;
  smoke.renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!smoke.renderer) {
    std::printf("smoke: no renderer: %s\n", SDL_GetError());
    SetTitle("failed: no renderer");
    return 1;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(smoke.renderer, &info);
  std::snprintf(smoke.name, sizeof smoke.name, "%s", info.name);
  TTF_Font* font = TTF_Init() == 0 ? TTF_OpenFont("/fonts/DejaVuSans.ttf", 56) : nullptr;
  if (SDL_Surface* line = font ? TTF_RenderUTF8_Blended(font, "Orbvane 2048", SDL_Color{255, 255, 255, 255}) : nullptr) {
    smoke.text = SDL_CreateTextureFromSurface(smoke.renderer, line);
    smoke.textRect = SDL_Rect{(540 - line->w) / 2, 60, line->w, line->h};
    SDL_FreeSurface(line);
  } else {
    std::printf("smoke: no text: %s\n", SDL_GetError());
  }
  // 0 fps: driven by the browser's frame callback; never returns.
  emscripten_set_main_loop_arg(Frame, &smoke, 0, 1);
  return 0;
}
