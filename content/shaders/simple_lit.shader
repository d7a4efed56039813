// Opaque surface lit by one directional light, up to eight point or spot lights and ambient
// light (Lambert), in exponential-squared fog.
// Globals the renderer sets: _LightDirection0 (world-space direction the light travels, xyz,
// normalised), _LightColor0 (colour times intensity), _AmbientColor, _WorldSpaceCameraPos,
// _FogColor and _FogDensity (0: no fog), and per renderer the local lights that reach it:
// _LocalLightCount, and in elements 0 .. count - 1 (the globals "_LocalLightPosition0" ...
// "_LocalLightSpot7"): _LocalLightPosition (xyz position, w 1 / range²), _LocalLightColor (colour times intensity),
// _LocalLightSpot (xyz the direction a spot shines / 0.08, w -cos(half its cone) / 0.08; a point
// light (0, 0, 0, 1)).
// Only the lights whose range holds the point are evaluated: a bit mask of them first (a cheap
// distance test each), then a loop over its bits, which ends when every pixel drawn together is
// done (llvmpipe runs both sides of an `if`, but leaves a loop early).
// Pass 0 takes all eight slots; passes 1 to 8 are the same surface doing less (`@locallights`),
// which the renderer draws instead for a renderer lit by that many lights or fewer: the same
// picture, less work per pixel. One body, `litColor`, with constants of each pass that the
// compiler folds (its `if`s on them are gone before llvmpipe sees them):
// - slots, how many lights to take: up to two are each evaluated outright (a light out of its
//   range adds exactly 0, and an empty slot has colour 0), more are tested and looped over as
//   above, in either case in slot order, so the sums are those of pass 0;
// - spots, whether any is a spot light: without, the cone is left out (a point light's is
//   exactly 1).
// _WorldTiling above 0 maps _MainTex by world position instead of the mesh's uvs, one repeat
// per 1 / _WorldTiling units on the plane that faces the surface's normal (walls of any size
// keep bricks of one size). _Emission is added unlit (lamp bulbs, screens).
@shader "Lurk/SimpleLit"
@property _Color color 1 1 1 1
@property _MainTex texture white
@property _WorldTiling float 0
@property _Emission color 0 0 0 0

@common
VARYING vec2 v_uv;
VARYING vec3 v_normal;
VARYING vec3 v_world;

#ifdef LURK_VERTEX
void litVertex() {
    v_uv = a_texcoord0;
    v_normal = mat3(_ObjectToWorld) * a_normal;
    v_world = (_ObjectToWorld * vec4(a_position, 1.0)).xyz;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
#endif

#ifdef LURK_FRAGMENT
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform float _WorldTiling;
uniform vec4 _Emission;
uniform vec4 _LightDirection0;
uniform vec4 _LightColor0;
uniform vec4 _AmbientColor;
uniform vec4 _WorldSpaceCameraPos;
uniform vec4 _FogColor;
uniform float _FogDensity;
uniform float _LocalLightCount;
uniform vec4 _LocalLightPosition[8];
uniform vec4 _LocalLightColor[8];
uniform vec4 _LocalLightSpot[8];

// One local light: Lambert, fading as (1 - d² / range²)² to exactly nothing at its range, and
// for a spot (when `spots`), smoothly over the cone's edge. The renderer passes the constants ready-made (see
// the header): the cone test is one multiply-add.
vec3 localLight(vec3 n, int i, bool spots) {
    vec3 toLight = _LocalLightPosition[i].xyz - v_world;
    float d2 = dot(toLight, toLight);
    float inv = inversesqrt(max(d2, 1e-8));
    float reach = clamp(1.0 - d2 * _LocalLightPosition[i].w, 0.0, 1.0);
    float cone = 1.0;  // a point light's, whatever the direction
    if (spots) {
        cone = clamp(dot(toLight, _LocalLightSpot[i].xyz) * -inv + _LocalLightSpot[i].w, 0.0, 1.0);
        cone = cone * cone * (3.0 - 2.0 * cone);
    }
    return _LocalLightColor[i].rgb * (max(dot(n, toLight) * inv, 0.0) * reach * reach * cone);
}

// Whether light i of the renderer's `count` reaches this point (inside its range).
bool reaches(int i, int count) {
    vec3 d = _LocalLightPosition[i].xyz - v_world;
    return i < count && dot(d, d) * _LocalLightPosition[i].w < 1.0;
}

// The surface's colour from the first `slots` local-light slots, with spot lights among them or
// not (constants of the pass, see the header).
vec4 litColor(int slots, bool spots) {
    vec3 n = normalize(v_normal);
    // The renderer passes the direction normalised (zero when there is none: no light).
    float lambert = max(dot(n, -_LightDirection0.xyz), 0.0);
    vec2 uv = v_uv;
    if (_WorldTiling > 0.0) {
        vec3 a = abs(n);
        vec2 plane = a.x > a.y && a.x > a.z ? v_world.zy : (a.y > a.z ? v_world.xz : v_world.xy);
        uv = plane * _WorldTiling;
    }
    vec4 albedo = _Color * texture(_MainTex, uv);
    vec3 light = _AmbientColor.rgb + _LightColor0.rgb * lambert;
    int count = int(_LocalLightCount + 0.5);
    int reached = 0;
    if (slots <= 2) {
        for (int i = 0; i < slots; ++i) light += localLight(n, i, spots);
    } else {
        for (int i = 0; i < slots; ++i) reached |= reaches(i, count) ? 1 << i : 0;
    }
    while (reached != 0) {
        int low = reached & -reached;
        reached &= reached - 1;
        // The index of the lowest bit left, of eight.
        int i = ((low & 0xAA) != 0 ? 1 : 0) + ((low & 0xCC) != 0 ? 2 : 0) +
                ((low & 0xF0) != 0 ? 4 : 0);
        light += localLight(n, i, spots);
    }
    vec3 color = albedo.rgb * light + _Emission.rgb;
    // exp(-(density d)²), d the distance to the camera, without its square root.
    vec3 toEye = v_world - _WorldSpaceCameraPos.xyz;
    float keep = exp(-dot(toEye, toEye) * (_FogDensity * _FogDensity));
    return vec4(mix(_FogColor.rgb, color, keep), albedo.a);
}
#endif

@pass 0
@vertex
void main() { litVertex(); }
@fragment
void main() { fragColor = litColor(8, true); }

@pass 1
@locallights 0
@vertex
void main() { litVertex(); }
@fragment
void main() { fragColor = litColor(0, false); }

@pass 2
@locallights 1 points
@vertex
void main() { litVertex(); }
@fragment
void main() { fragColor = litColor(1, false); }

@pass 3
@locallights 2 points
@vertex
void main() { litVertex(); }
@fragment
void main() { fragColor = litColor(2, false); }

@pass 4
@locallights 4 points
@vertex
void main() { litVertex(); }
@fragment
void main() { fragColor = litColor(4, false); }

@pass 5
@locallights 8 points
@vertex
void main() { litVertex(); }
@fragment
void main() { fragColor = litColor(8, false); }

@pass 6
@locallights 1
@vertex
void main() { litVertex(); }
@fragment
void main() { fragColor = litColor(1, true); }

@pass 7
@locallights 2
@vertex
void main() { litVertex(); }
@fragment
void main() { fragColor = litColor(2, true); }

@pass 8
@locallights 4
@vertex
void main() { litVertex(); }
@fragment
void main() { fragColor = litColor(4, true); }
