-- Peer side of vertex_buffer_bench: 33,333 small triangles (99,999 vertices) on a grid
-- of 222 x 151 cells over a 1024 x 768 window, each a right triangle of 4 pixels in its
-- cell's top-left corner, in the default Mesh format (position 2 floats, texcoord 2
-- floats, colour 4 bytes: 20 bytes, as vertex_buffer_bench's format), drawn as
-- "triangles" with no texture. Cases:
--   static  a "static" Mesh filled once and drawn every frame
--   stream  a "stream" Mesh given setVertices (the same table) every frame, then drawn
-- 10 warm-up frames, then FRAMES timed frames: ms per frame (setVertices, clear, draw,
-- present), draw calls from love.graphics.getStats().
-- Env: VERTEX_FRAMES (timed frames, default 300).
local kWidth, kHeight, kWarmUp = 1024, 768, 10
local kTriangles, kColumns, kSide = 33333, 222, 4
local kRows = math.ceil(kTriangles / kColumns)

local function sceneVertices()
  local vertices = {}
  local cw, ch = kWidth / kColumns, kHeight / kRows
  for i = 0, kTriangles - 1 do
    local column, row = i % kColumns, math.floor(i / kColumns)
    local x, y = column * cw, row * ch
    -- The same colour bytes as ours: red across, green down, blue 0xC0.
    local r = math.floor(column * 255 / kColumns) / 255
    local g = math.floor(row * 255 / kRows) / 255
    local b = 0xC0 / 255
    vertices[#vertices + 1] = { x, y, 0, 0, r, g, b, 1 }
    vertices[#vertices + 1] = { x + kSide, y, 1, 0, r, g, b, 1 }
    vertices[#vertices + 1] = { x, y + kSide, 0, 1, r, g, b, 1 }
  end
  return vertices
end

local function frame(mesh, vertices)
  love.event.pump()
  if vertices then mesh:setVertices(vertices) end
  love.graphics.clear(0, 0, 0)
  love.graphics.setColor(1, 1, 1)
  love.graphics.draw(mesh)
  local calls = love.graphics.getStats().drawcalls
  love.graphics.present()
  return calls
end

local function measure(mesh, vertices, frames)
  for _ = 1, kWarmUp do frame(mesh, vertices) end
  local calls = 0
  local t0 = love.timer.getTime()
  for _ = 1, frames do calls = calls + frame(mesh, vertices) end
  local t1 = love.timer.getTime()
  return (t1 - t0) * 1000 / frames, calls / frames
end

function love.run()
  local frames = tonumber(os.getenv("VERTEX_FRAMES") or "300")
  local vertices = sceneVertices()
  return function()
    print(string.format("love %dx%d window; %d triangles (%d vertices) of %d px, default Mesh format (20 bytes); "
                        .. "%d frames after %d warm-up frames",
                        kWidth, kHeight, kTriangles, #vertices, kSide, frames, kWarmUp))
    print(string.format("%-10s %14s %16s", "case", "ms/frame", "draw calls/frame"))
    local static = love.graphics.newMesh(vertices, "triangles", "static")
    local ms, calls = measure(static, nil, frames)
    print(string.format("%-10s %14.3f %16.1f", "static", ms, calls))
    local stream = love.graphics.newMesh(vertices, "triangles", "stream")
    ms, calls = measure(stream, vertices, frames)
    print(string.format("%-10s %14.3f %16.1f", "stream", ms, calls))
    return 0
  end
end
