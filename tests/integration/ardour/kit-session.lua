-- A session holding the plug-in, made once and opened again in later runs, each run a step of its own, by
-- ardour7-lua on the "None (Dummy)" backend (see ArdourPresetTests.cpp, which prepares the folders and the
-- presets and reads what the runs leave):
--
--   ardour7-lua kit-session.lua create SESSION_FOLDER NAME PRESET_FOLDER PRESET_LABEL PROBE_LABEL
--       makes the session NAME in SESSION_FOLDER with one track holding the plug-in, loads the preset
--       PRESET_LABEL into the plug-in and saves the session
--   ardour7-lua kit-session.lua reopen SESSION_FOLDER NAME PRESET_FOLDER - PROBE_LABEL
--       opens the saved session NAME and saves it again
--
-- Either step then saves the plug-in's state as the preset PROBE_LABEL (what the plug-in holds, as the
-- session saved it: Ardour asks the plug-in for its state at every save), and reads that preset back
-- from PRESET_FOLDER. The script prints "name: value" lines, and "done: yes" once every step passed,
-- before the session closes (ardour7-lua may fail while it closes); a step that fails prints "failed: ..."
-- and ends the script.

local step, session_folder, name, preset_folder, preset_label, probe_label = arg[1], arg[2], arg[3], arg[4], arg[5], arg[6]

local function say (key, value)
    print (key .. ": " .. tostring (value))
    io.stdout:flush ()
end

local function read_file (path)
    local f = io.open (path, "rb")
    if not f then return "" end
    local text = f:read ("a")
    f:close ()
    return text
end

ARDOUR.config ():set_hide_dummy_backend (false)
AudioEngine:set_backend ("None (Dummy)", "", "")

local session, plugin
if step == "create" then
    session = create_session (session_folder, name, 48000)
    if not session then say ("failed", "no session") return end
    local tracks = session:new_audio_track (2, 2, nil, 1, "Drums", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    local processor = ARDOUR.LuaAPI.new_plugin (session, "Vantrelo", ARDOUR.PluginType.VST3, "")
    if processor:isnil () then say ("failed", "Ardour does not know the plug-in") return end
    tracks:front ():add_processor_by_index (processor, 0, nil, true)
    plugin = tracks:front ():nth_plugin (0):to_insert ():plugin (0)
    local preset = plugin:preset_by_label (preset_label)
    if not preset then say ("failed", "no preset " .. preset_label) return end
    say ("loaded " .. preset_label, plugin:load_preset (preset))
elseif step == "reopen" then
    session = load_session (session_folder, name)
    if not session then say ("failed", "the session did not open") return end
    local route = session:route_by_name ("Drums")
    if route:isnil () then say ("failed", "no track Drums") return end
    local processor = route:nth_plugin (0)
    if processor:isnil () then say ("failed", "no plug-in on the track") return end
    plugin = processor:to_insert ():plugin (0)
else
    say ("failed", "unknown step " .. tostring (step))
    return
end
say ("plugin", plugin:name ())

-- The session saved (the plug-in's state with it), then the plug-in's state as a preset for a look.
say ("saved", session:save_state ("", false, false, false, false, false))
plugin:save_preset (probe_label)
local probe = read_file (preset_folder .. "/" .. probe_label .. ".vstpreset")
if probe == "" then say ("failed", "no preset " .. probe_label .. " was written") return end
say ("probe bytes", #probe)
say ("done", "yes")
