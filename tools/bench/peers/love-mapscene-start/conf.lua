-- A 960 x 540 window without vertical sync; LOVE's default modules, so that
-- start-up sets up audio, input and gamepads as the runner does.
function love.conf(t)
  t.window.width = 960; t.window.height = 540; t.window.vsync = 0
end
