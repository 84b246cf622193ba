-- An idle Ardour session holding the plug-in, for scripts/ardour-idle-cpu.sh: one track on the "None (Dummy)"
-- backend, transport stopped, no editor. Prints "session: ready" before the plug-in is added and "plugin: ready"
-- after, then stays idle for SECONDS and prints "idle: done".
--
--   ardour7-lua ardour-idle-session.lua SESSION_FOLDER SECONDS

local session_folder, seconds = arg[1], tonumber (arg[2])

local function say (name, value)
    print (name .. ": " .. tostring (value))
    io.stdout:flush ()
end

ARDOUR.config ():set_hide_dummy_backend (false)
AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (session_folder, "idle", 48000)
if not session then say ("failed", "no session") return end
local tracks = session:new_audio_track (2, 2, nil, 1, "Drums", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
say ("session", "ready")
ARDOUR.LuaAPI.usleep (1000000)
local processor = ARDOUR.LuaAPI.new_plugin (session, "Vantrelo", ARDOUR.PluginType.VST3, "")
if processor:isnil () then say ("failed", "Ardour does not know the plug-in") return end
tracks:front ():add_processor_by_index (processor, 0, nil, true)
say ("plugin", "ready")
for _ = 1, seconds * 10 do ARDOUR.LuaAPI.usleep (100000) end
say ("idle", "done")
