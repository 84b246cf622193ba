-- A preset recall of the plug-in in Ardour, run by ardour7-lua on the "None (Dummy)" backend (see
-- ArdourPresetTests.cpp, which prepares the folders and the "kit" preset and checks the presets saved here).
--
--   ardour7-lua preset-recall.lua SESSION_FOLDER PRESET_FOLDER KIT_SAMPLE
--
-- SESSION_FOLDER is created; PRESET_FOLDER is where Ardour keeps the plug-in's .vstpreset files and
-- holds "kit", a state that loads a kit with the sample file KIT_SAMPLE (a full path). The script prints
-- "name: value" lines and "done: yes" when every step passed; a step that fails prints "failed: ..." and
-- ends the script.

local session_folder, preset_folder, kit_sample = arg[1], arg[2], arg[3]

local function say (name, value)
    print (name .. ": " .. tostring (value))
    io.stdout:flush ()
end

local function now_ms ()
    return ARDOUR.LuaAPI.monotonic_time () / 1000
end

-- Bounds for conditions that depend on Ardour's process cycles; generous, a run takes far less.
local wait_bound_ms = 60000

ARDOUR.config ():set_hide_dummy_backend (false)
AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (session_folder, "preset-recall", 48000)
if not session then say ("failed", "no session") return end

local tracks = session:new_audio_track (2, 2, nil, 1, "Drums", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local route = tracks:front ()
local processor = ARDOUR.LuaAPI.new_plugin (session, "Vantrelo", ARDOUR.PluginType.VST3, "")
if processor:isnil () then say ("failed", "Ardour does not know the plug-in") return end
route:add_processor_by_index (processor, 0, nil, true)
local insert = route:nth_plugin (0):to_insert ()
local plugin = insert:plugin (0)
say ("plugin", plugin:name ())

-- Parameters by the names the host shows.
local index = {}
for i = 0, plugin:parameter_count () - 1 do
    index[plugin:parameter_label (i)] = i
end

-- Two settings: the normalised value Ardour sets, and how the plug-in's state writes the value.
local settings = {
    A = { { "Mix", 0.25, 'id="mix" value="0.25"' },
          { "Leveling", 0.5, 'id="leveling" value="0.5"' },
          { "Phase Invert", 1.0, 'id="phaseInvert" value="1.0"' },
          { "RR Mode", 1.0, 'id="rrMode" value="2.0"' } },
    B = { { "Mix", 0.5, 'id="mix" value="0.5"' },
          { "Leveling", 0.25, 'id="leveling" value="0.25"' },
          { "Phase Invert", 0.0, 'id="phaseInvert" value="0.0"' },
          { "RR Mode", 0.5, 'id="rrMode" value="1.0"' } },
}

for _, setting in pairs (settings) do
    for _, p in ipairs (setting) do
        if index[p[1]] == nil then say ("failed", "no parameter " .. p[1]) return end
    end
end

local function apply (setting)
    for _, p in ipairs (setting) do
        ARDOUR.LuaAPI.set_plugin_insert_param (insert, index[p[1]], p[2])
    end
end

local function read_file (path)
    local f = io.open (path, "rb")
    if not f then return "" end
    local text = f:read ("a")
    f:close ()
    return text
end

-- The plug-in's saved state, through a preset saved for a look.
local function saved_state ()
    plugin:save_preset ("probe")
    return read_file (preset_folder .. "/probe.vstpreset")
end

-- Waits until the plug-in's state holds the setting (Ardour hands parameter changes to the plug-in in
-- its next process cycle) and holds the kit or not. Returns the milliseconds waited, or nil after
-- printing the last state.
local function wait_for_state (setting, with_kit)
    local start = now_ms ()
    local state
    repeat
        state = saved_state ()
        local holds = (state:find (kit_sample, 1, true) ~= nil) == with_kit
        for _, p in ipairs (setting) do
            holds = holds and state:find (p[3], 1, true) ~= nil
        end
        if holds then return now_ms () - start end
        ARDOUR.LuaAPI.usleep (10000)
    until now_ms () - start > wait_bound_ms
    say ("last state", state)
    return nil
end

local function load (label)
    local preset = plugin:preset_by_label (label)
    if not preset then say ("failed", "no preset " .. label) return false end
    say ("loading", label)
    local start = now_ms ()
    local loaded = plugin:load_preset (preset)
    say ("loaded " .. label, string.format ("%s in %.1f ms", tostring (loaded), now_ms () - start))
    return loaded
end

-- The fresh instance, the kit, setting A: preset "x".
plugin:save_preset ("fresh")
if not load ("kit") then say ("failed", "kit") return end
apply (settings.A)
if not wait_for_state (settings.A, true) then say ("failed", "the plug-in did not take setting A") return end
plugin:save_preset ("x")

-- Everything changed again: no kit, setting B.
if not load ("fresh") then say ("failed", "fresh") return end
apply (settings.B)
if not wait_for_state (settings.B, false) then say ("failed", "the plug-in did not take setting B") return end

-- The recall.
if not load ("x") then say ("failed", "x") return end

-- The host's parameter values equal the preset's: those it keeps for the plug-in, and those of its
-- controls, which its plug-in window and automation show.
local function control (name)
    return insert:to_automatable ():automation_control (
        Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index[name]), false)
end

local function read_values ()
    local equal = true
    local values, controls = {}, {}
    for _, p in ipairs (settings.A) do
        local value = ARDOUR.LuaAPI.get_plugin_insert_param (insert, index[p[1]], true)
        local shown = control (p[1]):get_value ()
        values[#values + 1] = string.format ("%s=%.6f", p[1], value)
        controls[#controls + 1] = string.format ("%s=%.6f", p[1], shown)
        equal = equal and math.abs (value - p[2]) < 1e-4 and math.abs (shown - p[2]) < 1e-4
    end
    return equal, table.concat (values, ", "), table.concat (controls, ", ")
end

-- As the load returns: Ardour reads the plug-in's values itself at the end of its preset load. No editor
-- exists in this session, so the refresh the plug-in asks for waits for a call on Ardour's thread.
local _, values_at_once, controls_at_once = read_values ()
say ("host values as the recall returns", values_at_once)
say ("control values as the recall returns", controls_at_once)

local start = now_ms ()
local equal, values, controls
repeat
    equal, values, controls = read_values ()
    if equal then break end
    ARDOUR.LuaAPI.usleep (10000)
until now_ms () - start > wait_bound_ms
say ("host values", values)
say ("control values", controls)

plugin:save_preset ("after")
say ("done", "yes")
