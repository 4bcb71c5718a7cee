function love.conf(t)
  t.identity = "zk-video-bench"
  t.window.width = 640; t.window.height = 360; t.window.vsync = 0
  t.modules.audio = false; t.modules.sound = false; t.modules.joystick = false; t.modules.physics = false
end
